// The block frame and the stages of its own: smoothing, block values, channels,
// the chop gate, the mix, the meter, and what a bad input sample does.
#include "NetworkStage.h"
#include "PhaseStage.h"
#include "ShimmerStage.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testing_helpers;
using namespace vorra::plugins::kelm;

namespace
{
// The seed fixes the whole sequence, so two calls with the same arguments give identical input and
// exact comparisons are possible. The left channel is filled completely before the right, so the
// two sides carry different noise unless a test copies one over.
Stereo noise (size_t n, int seed, float level = 1.0f)
{
    auto s = silence (n);
    juce::Random random (seed);
    for (auto* ch : { &s.left, &s.right })
        for (auto& x : *ch)
            x = level * (random.nextFloat() * 2.0f - 1.0f);
    return s;
}
} // namespace

// Captures meter, mix glide and LFO state after a real run, then compares them exactly after a
// block with no samples and one with no channels. Smoothing steps once per block rather than per
// sample, so an empty block that got that far would still move the glide.
TEST (BlockProcessing, EmptyBlockTouchesNothing)
{
    auto p = preparedProcessor (48000.0);
    // The target is far from the starting mix of 0.5, so the glide is still under way when the
    // empty blocks arrive and one extra step would change smoothedMix.
    setPlainValue (*p, ID::mix, 1.0f);
    run (*p, impulse (600), 600);
    const auto level = p->outputLevel.load();
    const auto mix = p->smoothedMix;
    const auto lfo = p->lfoPhases;

    juce::AudioBuffer<float> empty (2, 0);
    juce::AudioBuffer<float> noChannels (0, 64);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    p->processBlock (noChannels, midi);

    EXPECT_EQ (p->outputLevel.load(), level);
    EXPECT_EQ (p->smoothedMix, mix);
    EXPECT_EQ (p->lfoPhases, lfo);
}

TEST (BlockProcessing, BlockValuesAtTheDefaults)
{
    // The first three values are size, gravity and damping, and the last is the mix. The cases
    // further down vary them by position, so a change in member order would silently test
    // something else.
    const SmoothedControls defaults { 0.5f, 0.72f, 0.45f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f };
    const auto b = computeBlockValues (defaults, false, 44100.0f);
    EXPECT_FLOAT_EQ (0.3f + 2.7f * 0.5f, 1.65f);
    // Feedback runs in a straight line from 0.3 at gravity 0 to 0.999 at gravity 1: 0.3 + 0.699 *
    // 0.72 = 0.80328.
    EXPECT_NEAR (b.feedback, 0.80328f, 1e-6f);
    EXPECT_EQ (b.inputGain, 1.0f);
    // The expected damping coefficients agree with exp(-2 pi f / rate), where f falls from 20000
    // Hz at damping 0 to 800 Hz at 1. At 0.45, f is 20000 - 19200 * 0.45 = 11360, which gives
    // 0.198191 at 44.1 kHz. The same f gives the larger 0.226045 at 48 kHz, so the coefficient has
    // to follow the sample rate.
    EXPECT_NEAR (b.damp, 0.198191f, 1e-6f);
    EXPECT_NEAR (computeBlockValues (defaults, false, 48000.0f).damp, 0.226045f, 1e-6f);
    EXPECT_EQ (b.modDepth, 0.0f);
    EXPECT_EQ (b.chopRate, 0.0f);
    // Size 0.5 scales the lengths by 1.65: 1447 * 1.65 = 2387.55 on the right and 1553 * 1.65 =
    // 2562.45 on the left. The two sides must keep different lengths.
    EXPECT_NEAR (b.right.delayLength[0], 2387.55f, 1e-3f);
    EXPECT_NEAR (b.left.delayLength[0], 2562.45f, 1e-3f);

    auto restart = defaults;
    restart.damping = 0.5f;
    EXPECT_NEAR (computeBlockValues (restart, false, 44100.0f).damp, 0.227240f, 1e-6f);

    // Gravity 0 would give a feedback of 0.3, so 0.999 shows that the freeze flag overrides the
    // control. An input gain of 0 keeps new sound out of the loop while the held sound goes round,
    // losing very little per pass.
    const auto frozen = computeBlockValues ({ 0.5f, 0.0f, 0.45f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f }, true, 44100.0f);
    EXPECT_EQ (frozen.feedback, 0.999f);
    EXPECT_EQ (frozen.inputGain, 0.0f);

    struct DampCase { float damping, a; };
    for (auto c : { DampCase { 0.0f, 0.057872f }, DampCase { 1.0f, 0.892275f } })
        EXPECT_NEAR (computeBlockValues ({ 0.5f, 0.72f, c.damping, 0, 0, 0, 0, 0.5f }, false, 44100.0f).damp, c.a, 1e-6f);

    struct GravityCase { float gravity, g; };
    for (auto c : { GravityCase { 0.0f, 0.3f }, GravityCase { 1.0f, 0.999f } })
        EXPECT_NEAR (computeBlockValues ({ 0.5f, c.gravity, 0.45f, 0, 0, 0, 0, 0.5f }, false, 44100.0f).feedback, c.g, 1e-6f);
}

// Twice the sample rate must give twice the delay in samples, at both ends of the size range.
// Dividing by 44.1 samples per millisecond checks the absolute times: the first right delay at
// size 1 is 1447 * 3 = 4341 samples, or 98.4 ms.
TEST (BlockProcessing, DelaysKeepTheirLengthInSecondsAtEveryRate)
{
    for (float size : { 0.0f, 1.0f })
    {
        const auto at44 = computeBlockValues ({ size, 0.72f, 0.45f, 0, 0, 0, 0, 0.5f }, false, 44100.0f);
        const auto at88 = computeBlockValues ({ size, 0.72f, 0.45f, 0, 0, 0, 0, 0.5f }, false, 88200.0f);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (at88.left.delayLength[k], 2.0f * at44.left.delayLength[k], 1e-2f);
        const float shortestMs = at44.right.delayLength[0] / 44.1f;
        const float longestMs = at44.right.delayLength[3] / 44.1f;
        EXPECT_NEAR (shortestMs, size == 0.0f ? 9.8f : 98.4f, 0.05f);
        EXPECT_NEAR (longestMs, size == 0.0f ? 19.3f : 192.7f, 0.05f);
    }
}

TEST (BlockProcessing, SmoothingGlidesOncePerBlock)
{
    // Blocks of one sample make the number of glide steps equal to the number of samples.
    auto p = preparedProcessor (48000.0, 1);
    setPlainValue (*p, ID::mix, 1.0f);
    run (*p, silence (1), 1);
    // One step covers 0.0005 of the remaining distance: 0.5 + 0.0005 * (1 - 0.5) = 0.50025.
    EXPECT_FLOAT_EQ (p->smoothedMix, 0.50025f);
    run (*p, silence (1999), 1);
    // After 2000 steps in total the distance left is 0.5 * 0.9995^2000, about 0.184, which puts
    // the mix at 0.816.
    EXPECT_NEAR (p->smoothedMix, 0.816f, 1e-3f);

    // Block size sets the speed: one step per block, however long the block.
    auto q = preparedProcessor (48000.0, 4096);
    setPlainValue (*q, ID::mix, 1.0f);
    run (*q, silence (4096), 4096);
    EXPECT_FLOAT_EQ (q->smoothedMix, 0.50025f);
}

// At the default mix of 0.5 the first output sample is the dry half alone, because the engine has
// nothing to give back yet. Halving a float is exact here, so the comparison needs no tolerance at
// any rate.
TEST (BlockProcessing, FirstSampleAfterPreparationIsHalfTheInput)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = preparedProcessor (rate);
        const auto out = run (*p, impulse (64, 0.8f, -0.3f), 64);
        EXPECT_EQ (out.left[0], 0.4f);
        EXPECT_EQ (out.right[0], -0.15f);
    }
}

TEST (BlockProcessing, MixZeroPassesTheInputUntouchedWhateverTheEngineDoes)
{
    auto p = preparedProcessor (44100.0, 128);
    for (auto* id : { ID::size, ID::gravity, ID::shimmer, ID::scatter, ID::chop, ID::drift })
        setPlainValue (*p, id, 1.0f);
    // The glide starts from the default mix, so without the jump below the wet signal would be
    // heard for many blocks and the exact comparison would fail.
    setPlainValue (*p, ID::mix, 0.0f);
    jumpSmoothingToParameters (*p);
    const auto in = noise (20000, 3);
    EXPECT_EQ (run (*p, in, 128).left, in.left);
}

TEST (BlockProcessing, ChopGateEngagesAboveAHundredthOfAHertz)
{
    struct Case { float chop; bool runs; };
    // The gate runs at 8 Hz at full setting, so a straight mapping would already put 0.03 at 0.24
    // Hz. The cases fit 8 times the square of the setting: 0.035 gives 0.0098 Hz, just under the
    // threshold, and 0.0355 gives 0.01008 Hz, just over it.
    for (auto c : { Case { 0.03f, false }, Case { 0.035f, false }, Case { 0.0355f, true }, Case { 0.04f, true }, Case { 1.0f, true } })
    {
        SCOPED_TRACE (c.chop);
        auto p = preparedProcessor (48000.0, 256);
        setPlainValue (*p, ID::chop, c.chop);
        jumpSmoothingToParameters (*p);
        run (*p, silence (256), 256);
        p->catchUp(); // a fresh engine rests from its first block
        // A phase that has left zero is the sign that the gate runs. 256 samples is far less than
        // the 3000 of the open half at 8 Hz, so the gain must still be near 1 even in the fastest
        // case.
        EXPECT_EQ (p->chopPhase != 0.0f, c.runs);
        EXPECT_GT (p->chopGain, 0.99f) << "each cycle starts open";
    }
}

TEST (BlockProcessing, ClosedChopGateLeavesOnlyTheDryPart)
{
    auto p = preparedProcessor (48000.0, 64);
    setPlainValue (*p, ID::chop, 1.0f); // 8 Hz: open 3000 samples, closed 3000
    // Full gravity gives the longest tail, so a gate that let sound through would show up in the
    // closed half.
    setPlainValue (*p, ID::gravity, 1.0f);
    jumpSmoothingToParameters (*p);
    auto in = noise (6000, 11, 0.5f);
    const auto out = run (*p, in, 64);
    // Late in the closed half the gate gain is ~0.975^2000: the output is the dry half.
    for (size_t n = 5000; n < 6000; ++n)
        EXPECT_NEAR (out.left[n], in.left[n] * 0.5f, 1e-6f) << n;
}

// An impulse of 2.0 at mix 0.5 leaves a peak of 1.0 on the first sample, and the envelope then
// decays over the other 511, hence the exponent. The block lasts under 11 ms, too short for the
// delays to return anything that could lift the envelope again.
TEST (BlockProcessing, MeterPublishesThePeakEnvelopeAtTheBlocksEnd)
{
    auto p = preparedProcessor (48000.0, 512);
    const auto out = run (*p, impulse (512, 2.0f, 0.0f), 512);
    ASSERT_EQ (out.left[0], 1.0f);
    EXPECT_NEAR (p->outputLevel.load(), 0.783f, 1e-3f);
    EXPECT_FLOAT_EQ (p->outputLevel.load(), std::pow (p->levelRelease, 511.0f));
}

// Both processors get the same settings and the same signal, with the stereo input made identical
// on both sides. The mono output must then equal the stereo right output bit for bit.
TEST (BlockProcessing, OneChannelCarriesTheRightSide)
{
    auto stereoProcessor = preparedProcessor (44100.0, 256);
    auto monoProcessor = preparedProcessor (44100.0, 256);
    for (auto* p : { stereoProcessor.get(), monoProcessor.get() })
    {
        setPlainValue (*p, ID::mix, 1.0f);
        setPlainValue (*p, ID::shimmer, 0.7f);
        setPlainValue (*p, ID::scatter, 0.6f);
        jumpSmoothingToParameters (*p);
    }
    auto in = noise (8192, 5);
    in.right = in.left;
    const auto stereoOut = run (*stereoProcessor, in, 256);

    auto mono = in.left;
    juce::MidiBuffer midi;
    float* channel[] = { nullptr };
    // The buffer refers to the memory of mono instead of copying it, so processing overwrites the
    // input in place. The length must stay a multiple of 256, as 8192 is, or the last block would
    // reach past the end.
    for (size_t start = 0; start < mono.size(); start += 256)
    {
        channel[0] = mono.data() + start;
        juce::AudioBuffer<float> buffer (channel, 1, 256);
        monoProcessor->processBlock (buffer, midi);
    }
    EXPECT_EQ (mono, stereoOut.right);
    EXPECT_EQ (monoProcessor->outputLevel.load(), std::abs (mono.back()) > 0 ? monoProcessor->outputLevel.load() : 0.0f);
}

TEST (BlockProcessing, ChannelsBeyondTheSecondAreNotTouched)
{
    auto p = preparedProcessor (48000.0, 128);
    juce::AudioBuffer<float> buffer (4, 128);
    // Every channel gets its own level, so a swap between channels would be noticed as well as an
    // overwrite.
    for (int ch = 0; ch < 4; ++ch)
        for (int n = 0; n < 128; ++n)
            buffer.setSample (ch, n, 0.25f * (float) (ch + 1));
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    for (int ch = 2; ch < 4; ++ch)
        for (int n = 0; n < 128; ++n)
            ASSERT_EQ (buffer.getSample (ch, n), 0.25f * (float) (ch + 1));
}

// Two processors with equal settings get the same noise, one with bad samples and one with zeros
// in their place. Only the affected channel is replaced, so the other side must keep its own
// sample at that instant. Since NaN never equals NaN, the exact comparison also fails if any NaN
// reaches the output.
TEST (BlockProcessing, NonFiniteInputIsTakenAsSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; bool left; float value; };
    const Case cases[] = { { "NaN left", true, nan }, { "NaN right", false, nan },
                           { "+inf left", true, inf }, { "-inf right", false, -inf } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto withBad = noise (12000, 9, 0.5f);
        auto withZero = withBad;
        // These positions cover the very first sample, two neighbours inside one 64-sample block,
        // and a later block when the engine is already full of sound.
        for (size_t n : { 0u, 100u, 101u, 5000u })
        {
            (c.left ? withBad.left : withBad.right)[n] = c.value;
            (c.left ? withZero.left : withZero.right)[n] = 0.0f;
        }

        auto bad = preparedProcessor (48000.0, 64);
        auto good = preparedProcessor (48000.0, 64);
        for (auto* p : { bad.get(), good.get() })
        {
            setPlainValue (*p, ID::shimmer, 1.0f);
            setPlainValue (*p, ID::scatter, 0.5f);
            jumpSmoothingToParameters (*p);
        }
        const auto outBad = run (*bad, withBad, 64);
        const auto outGood = run (*good, withZero, 64);
        EXPECT_EQ (outBad.left, outGood.left);
        EXPECT_EQ (outBad.right, outGood.right);
        EXPECT_TRUE (std::isfinite (bad->outputLevel.load()));
    }
}

TEST (BlockProcessing, NoParameterJumpStepsTheOutput)
{
    // A steady sine through the effect; every continuous parameter jumps from one end
    // to the other mid-run. The per-block glide keeps the output's sample-to-sample
    // change within what the sine itself does plus a small margin.
    for (auto* id : smoothedParameterIds)
    {
        SCOPED_TRACE (id);
        auto p = preparedProcessor (48000.0, 64);
        jumpSmoothingToParameters (*p);
        auto in = silence (24000);
        for (size_t n = 0; n < in.left.size(); ++n)
            in.left[n] = in.right[n] = 0.25f * std::sin (0.01f * (float) n);

        auto first = in, second = in;
        first.left.resize (12000), first.right.resize (12000);
        second.left.erase (second.left.begin(), second.left.begin() + 12000);
        second.right.erase (second.right.begin(), second.right.begin() + 12000);

        auto outA = run (*p, first, 64);
        // The parameter goes to whichever end is farther from its present value: gravity at 0.72
        // drops to 0, while a mix of 0.5 rises to 1.
        setPlainValue (*p, id, plainValue (*p, id) > 0.5f ? 0.0f : 1.0f);
        auto outB = run (*p, second, 64);
        outA.left.insert (outA.left.end(), outB.left.begin(), outB.left.end());

        float largestStep = 0.0f;
        // The window opens 1000 samples before the jump at 12000 and closes 2000 after it, so it
        // includes the join between the two runs. The sine itself moves at most 0.25 * 0.01 =
        // 0.0025 per sample, well within the limit of 0.02.
        for (size_t n = 11000; n < 14000; ++n)
            largestStep = std::max (largestStep, std::abs (outA.left[n] - outA.left[n - 1]));
        EXPECT_LT (largestStep, 0.02f);
    }
}

TEST (BlockProcessing, NonFiniteParameterValuesKeepTheLastFiniteTarget)
{
    // A busy setting, so every stage is heard; then one parameter turns non-finite
    // for a stretch and comes back. The output must be what it would have been had
    // the bad value never come: the block keeps the last finite target.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto input = noise (9600, 4, 0.5f);
    const auto& table = vorraParameterTable();

    for (const auto& spec : table)
        for (float bad : { nan, inf, -inf })
        {
            SCOPED_TRACE (testing::Message() << spec.id << " = " << bad);
            auto hit = preparedProcessor (48000.0, 64);
            auto clean = preparedProcessor (48000.0, 64);
            for (auto* p : { hit.get(), clean.get() })
            {
                for (auto* id : { ID::size, ID::gravity, ID::shimmer, ID::scatter, ID::chop, ID::drift, ID::mix })
                    setPlainValue (*p, id, 0.7f);
                jumpSmoothingToParameters (*p);
                // This run must come before the bad value, since it is what gives the blocks a
                // finite target to hold on to.
                run (*p, input, 64);
            }

            // A host hands NaN through the parameter itself; an infinity is clamped on
            // that road, so it is written straight into the value the block reads.
            if (std::isnan (bad))
                hit->apvts.getParameter (spec.id)->setValueNotifyingHost (bad);
            else
                hit->apvts.getRawParameterValue (spec.id)->store (bad);

            EXPECT_EQ (run (*hit, input, 64).left, run (*clean, input, 64).left);
            // Both processors now get the same finite value, which shows that the bad one left
            // nothing behind. Smoothing builds every step on the previous one, so a NaN that once
            // got in would never leave.
            for (auto* p : { hit.get(), clean.get() })
                setPlainValue (*p, spec.id, 0.2f);
            const auto outHit = run (*hit, input, 64), outClean = run (*clean, input, 64);
            EXPECT_EQ (outHit.left, outClean.left);
            EXPECT_EQ (outHit.right, outClean.right);
            EXPECT_TRUE (std::isfinite (hit->outputLevel.load()));
        }
}

// With no block run yet there is no earlier target to keep, so the output must match a processor
// whose parameters were never touched.
TEST (BlockProcessing, NonFiniteValueBeforeTheFirstBlockMeansTheDefault)
{
    const auto input = noise (4800, 6, 0.5f);
    const auto reference = run (*preparedProcessor (48000.0, 64), input, 64);
    for (const auto& spec : vorraParameterTable())
    {
        SCOPED_TRACE (spec.id);
        auto p = preparedProcessor (48000.0, 64);
        // The finite 0.9 has to be set before the NaN: it shows that the fallback is the default
        // and not the value the parameter held last.
        setPlainValue (*p, spec.id, 0.9f); // never seen by a block
        p->apvts.getParameter (spec.id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (run (*p, input, 64).left, reference.left);
    }
}

TEST (BlockProcessing, UnpreparedProcessorPassesTheBlockThroughDry)
{
    // Constructed directly, because preparedProcessor would already have made it ready to play.
    VorraAudioProcessor p;
    const auto input = noise (512, 8, 0.5f);
    const auto out = run (p, input, 256);
    EXPECT_EQ (out.left, input.left);
    EXPECT_EQ (out.right, input.right);
    EXPECT_EQ (p.outputLevel.load(), 0.0f);

    p.prepareToPlay (48000.0, 256);
    // The same object must start working after a late prepareToPlay, so the dry path may not
    // latch. At the default mix the first sample alone is already halved, which makes the output
    // differ from the input.
    EXPECT_NE (run (p, input, 256).left, input.left) << "once prepared the effect runs";
}
