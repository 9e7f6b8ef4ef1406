// The feedback networks and the shimmer voices: echo times, injection, saturation,
// freeze, and the octave-up transposition.
#include "NetworkStage.h"
#include "PhaseStage.h"
#include "ShimmerStage.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <tuple>

using namespace testing_helpers;
using namespace vorra::plugins::kelm;

namespace
{
double energy (const std::vector<float>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += (double) v[i] * v[i];
    return e;
}
} // namespace

TEST (Network, FirstEchoesArriveAfterTheShortestLineOfEachSide)
{
    struct Case { double rate; size_t right, left; };
    // floor (base * 1.65 * rate / 44100) for right line 0 (1447) and left line 0 (1553)
    for (auto c : { Case { 44100.0, 2387, 2562 }, Case { 48000.0, 2598, 2789 }, Case { 96000.0, 5197, 5578 } })
    {
        SCOPED_TRACE (c.rate);
        auto p = preparedProcessor (c.rate, 512);
        const auto out = run (*p, impulse (8000), 512);
        EXPECT_EQ (firstNonZero (out.right, 1), c.right);
        EXPECT_EQ (firstNonZero (out.left, 1), c.left);
    }
}

TEST (Network, LeftOnlyImpulseStaysOnTheLeft)
{
    auto p = preparedProcessor (44100.0, 256);
    setPlainValue (*p, ID::shimmer, 1.0f);
    setPlainValue (*p, ID::scatter, 0.7f);
    setPlainValue (*p, ID::drift, 1.0f);
    jumpSmoothingToParameters (*p);

    // Run one sample so the lines can be inspected right after the impulse is stored.
    auto in = impulse (1, 1.0f, 0.0f);
    run (*p, in, 1);
    // Half the impulse, through the saturator's own tanh (the reference library's bits
    // on every platform).
    const float stored = vorra::dsp::tanhExact (vorra::dsp::detail::Float8 {} + 0.85f * 0.5f)[0] / 0.85f;
    EXPECT_NEAR (stored, 0.47192f, 1e-5f);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (p->engine.leftDelayLines[k][0], stored);
        EXPECT_EQ (p->engine.rightDelayLines[k][0], 0.0f);
    }

    const auto out = run (*p, silence (40000), 256);
    EXPECT_GT (energy (out.left, 0, out.left.size()), 0.0);
    EXPECT_EQ (firstNonZero (out.right, 0), out.right.size()) << "the right output stays exactly 0";
}

TEST (Network, SilenceInGivesExactSilenceOutAtAnySetting)
{
    for (int pattern = 0; pattern < 12; ++pattern)
    {
        SCOPED_TRACE (pattern);
        auto p = preparedProcessor (pattern % 2 ? 96000.0 : 44100.0, 1 + 97 * pattern);
        juce::Random random (pattern);
        for (auto* id : parameterIds)
            setPlainValue (*p, id, pattern == 0 ? 1.0f : random.nextFloat());
        jumpSmoothingToParameters (*p);
        const auto out = run (*p, silence (30000), 1 + 97 * pattern);
        EXPECT_EQ (firstNonZero (out.left, 0), out.left.size());
        EXPECT_EQ (firstNonZero (out.right, 0), out.right.size());
        EXPECT_EQ (p->outputLevel.load(), 0.0f);
    }
}

TEST (Network, OutputStaysFiniteAndBoundedForBoundedInputAtAnySetting)
{
    // Every line is bounded by the saturator (1/0.85); the grains and the gate only
    // average or attenuate it; so the output never exceeds |dry| + 1/0.85.
    for (int pattern = 0; pattern < 10; ++pattern)
    {
        SCOPED_TRACE (pattern);
        auto p = preparedProcessor (48000.0, 333);
        juce::Random random (100 + pattern);
        for (auto* id : parameterIds)
            setPlainValue (*p, id, pattern < 2 ? (float) pattern : random.nextFloat());
        jumpSmoothingToParameters (*p);
        auto in = silence (48000);
        for (size_t n = 0; n < in.left.size(); ++n)
        {
            in.left[n] = random.nextFloat() * 2.0f - 1.0f;
            in.right[n] = (n / 1000) % 2 ? 1.0f : -1.0f; // full-scale square
        }
        const auto out = run (*p, in, 333);
        for (size_t n = 0; n < out.left.size(); ++n)
        {
            ASSERT_TRUE (std::isfinite (out.left[n]) && std::isfinite (out.right[n])) << n;
            ASSERT_LE (std::abs (out.left[n]), 1.0f + 1.0f / 0.85f + 1e-4f);
            ASSERT_LE (std::abs (out.right[n]), 1.0f + 1.0f / 0.85f + 1e-4f);
        }
    }
}

TEST (Network, FreezeHoldsTheTailAndShutsTheInputOut)
{
    auto p = preparedProcessor (44100.0, 256);
    setPlainValue (*p, ID::mix, 1.0f);
    jumpSmoothingToParameters (*p);
    run (*p, impulse (3000), 256);

    setPlainValue (*p, ID::freeze, 0.5001f);
    auto loud = silence (44100);
    for (size_t n = 0; n < loud.left.size(); n += 50)
        loud.left[n] = loud.right[n] = 1.0f;
    auto frozen = run (*p, loud, 256);

    // Compared with the same tail, unfrozen and fed silence: frozen keeps far more energy
    // a second later, and the loud input did not get in (its own run is louder still).
    auto reference = preparedProcessor (44100.0, 256);
    setPlainValue (*reference, ID::mix, 1.0f);
    jumpSmoothingToParameters (*reference);
    run (*reference, impulse (3000), 256);
    const auto decayed = run (*reference, silence (44100), 256);
    EXPECT_GT (energy (frozen.left, 40000, 44100), 10.0 * energy (decayed.left, 40000, 44100));

    // Freeze exactly at 0.5 is off; with an empty network, frozen input stays out.
    auto empty = preparedProcessor (44100.0, 256);
    setPlainValue (*empty, ID::freeze, 1.0f);
    setPlainValue (*empty, ID::mix, 0.5f);
    const auto out = run (*empty, loud, 256);
    for (size_t n = 0; n < out.left.size(); ++n)
        ASSERT_EQ (out.left[n], loud.left[n] * 0.5f) << "only the dry half: nothing entered the lines";

    auto half = preparedProcessor (44100.0, 256);
    setPlainValue (*half, ID::freeze, 0.5f);
    const auto notFrozen = run (*half, impulse (3000), 256);
    EXPECT_LT (firstNonZero (notFrozen.right, 1), notFrozen.right.size());
}

//==============================================================================
namespace
{
/** The engine's left shimmer voice alone, heard. */
struct Voice
{
    VoidEngine engine;
    WindowMemo windows;
    BlockValues block;
    std::vector<float>& buffer = engine.leftShimmerBuffer;
    float& phaseA = engine.shimmerPhases[0];
    float& phaseB = engine.shimmerPhases[1];

    Voice()
    {
        engine.leftShimmerBuffer.assign (shimmerLength, 0.0f);
        engine.rightShimmerBuffer.assign (shimmerLength, 0.0f);
        phaseA = 0.0f, phaseB = 0.5f;
        block.shimmer = 1.0f;
    }

    float operator() (float x)
    {
        StereoStretch wet, input, voice;
        wet.left[0] = x;
        shimmerStage<plainBuild> (engine, windows, block, wet, input, voice, 1);
        return voice.left[0];
    }
};

/** The frequency bin with the most energy in a plain DFT over a few candidate bins. */
double magnitudeAt (const std::vector<float>& v, double frequencyPerSample)
{
    std::complex<double> acc;
    for (size_t n = 0; n < v.size(); ++n)
        acc += (double) v[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequencyPerSample * (double) n);
    return std::abs (acc) / (double) v.size();
}
} // namespace

TEST (Shimmer, FirstSampleReadsOnlyUnwrittenSlots)
{
    Voice left;
    EXPECT_EQ (left (1.0f), 0.0f);
    EXPECT_NEAR (0.5f - 0.5f * std::cos (twoPi * left.phaseA), 1.5e-7f, 1e-7f);

    // The right heads start 0.1 of a cycle later: 7371 and 3275 slots behind.
    Voice right;
    right.phaseA = 0.1f, right.phaseB = 0.6f;
    right.buffer[(size_t) ((0 - 7371) & 8191)] = 2.0f;
    right.buffer[(size_t) ((0 - 3275) & 8191)] = 3.0f;
    const float out = right (0.0f);
    const float winA = 0.5f - 0.5f * std::cos (twoPi * right.phaseA);
    const float winB = 0.5f - 0.5f * std::cos (twoPi * right.phaseB);
    EXPECT_EQ (out, 2.0f * winA + 3.0f * winB);
}

TEST (Shimmer, ConstantInputPassesAtUnitGain)
{
    Voice v;
    for (int n = 0; n < 8192; ++n)
        v (0.6f);
    for (int n = 0; n < 20000; ++n)
        ASSERT_NEAR (v (0.6f), 0.6f, 1e-6f);
}

TEST (Shimmer, SineComesOutAnOctaveUp)
{
    // A whole number of cycles per head sweep, so consecutive sweeps join in phase
    // and the octave comes out as one clean line.
    Voice v;
    const double f = 40.0 / 8192.0;
    for (int n = 0; n < 8192; ++n)
        v ((float) std::sin (2.0 * juce::MathConstants<double>::pi * f * n));
    std::vector<float> out;
    for (int n = 8192; n < 8192 + 16384; ++n)
        out.push_back (v ((float) std::sin (2.0 * juce::MathConstants<double>::pi * f * n)));

    const double octave = magnitudeAt (out, 2.0 * f);
    EXPECT_NEAR (octave, 0.5, 0.01); // a unit sine's magnitude
    EXPECT_GT (octave, 10.0 * magnitudeAt (out, f));
    EXPECT_GT (octave, 10.0 * magnitudeAt (out, 3.0 * f));
}

TEST (Shimmer, ZeroShimmerBehavesAsIfTheVoicesWereAbsent)
{
    // Every other sample into the lines is the same whether or not the voices have
    // anything in them, as long as the amount is 0.
    auto plain = preparedProcessor (48000.0, 128);
    auto loaded = preparedProcessor (48000.0, 128);
    std::fill (loaded->engine.leftShimmerBuffer.begin(), loaded->engine.leftShimmerBuffer.end(), 0.9f);
    std::fill (loaded->engine.rightShimmerBuffer.begin(), loaded->engine.rightShimmerBuffer.end(), -0.9f);
    const auto a = run (*plain, impulse (20000), 128);
    const auto b = run (*loaded, impulse (20000), 128);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (Phases, AdvancingGivesTheWrappedSumBitForBit)
{
    // The modulation, the shimmer heads and the gate step their phases by advancePhase,
    // which skips the wrap inside (-1, 1); it must equal wrapPhase of the sum everywhere.
    std::vector<std::pair<float, float>> steps { { 0.0f, 0.0f }, { -0.0f, 0.0f }, { 0.0f, -0.0f }, { 1.0f - 0x1p-24f, 0x1p-24f },
                                                 { 1.0f - 0x1p-13f, 0x1p-13f }, { 0.99999f, 0.00002f }, { -0.5f, -0.6f },
                                                 { 1.5f, 0.25f }, { 3.75f, 0.0f }, { -2.5f, 0.0f }, { 1.0e6f, 0.5f } };
    juce::Random random (9);
    for (int i = 0; i < 100000; ++i)
        steps.emplace_back (random.nextFloat(), random.nextFloat() * (i % 2 == 0 ? 0.001f : 0.6f));

    const auto bits = [] (float x) { std::uint32_t b; std::memcpy (&b, &x, sizeof b); return b; };
    for (size_t i = 0; i < steps.size(); i += 8)
    {
        Float8 phases {}, increments {};
        for (size_t k = 0; k < 8 && i + k < steps.size(); ++k)
        {
            const auto [phase, increment] = steps[i + k];
            ASSERT_EQ (bits (advancePhase (phase, increment)), bits (wrapPhase (phase + increment))) << phase << " + " << increment;
            phases[k] = phase, increments[k] = increment;
        }
        const Float8 advanced = advancePhase (phases, increments), wrapped = wrapPhase (phases + increments);
        for (size_t k = 0; k < 8; ++k)
            ASSERT_EQ (bits (advanced[k]), bits (wrapped[k])) << phases[k] << " + " << increments[k];
    }
}

TEST (Shimmer, PairsOfSamplesGiveWhatOneAtATimeGives)
{
    // Heard throughout, the voices go two samples at a time with wide registers. That
    // must equal one sample at a time, also when a head's phase has just wrapped, so that
    // it reads the slot the next sample records, and for stretches of odd length.
    for (const auto& [startPhases, length] : { std::pair { std::array<float, 4> { 1.0f - 1.5f / 8192.0f, 0.5f, 0.1f, 0.6f }, size_t { 16 } },
                                              std::pair { std::array<float, 4> { 1.0f - 2.5f / 8192.0f, 0.5f, 0.1f, 1.0f - 0.5f / 8192.0f }, size_t { 15 } } })
    {
        SCOPED_TRACE (length);
        Voice pairs, single;
        juce::Random random (5);
        for (auto* voice : { &pairs, &single })
        {
            voice->engine.shimmerPhases = startPhases;
            voice->engine.leftShimmerWrite = 8000;
            voice->engine.rightShimmerWrite = 77;
            voice->block.shimmer = 0.4f;
            voice->windows.resize (4, 1024);
        }
        for (size_t i = 0; i < shimmerLength; ++i)
            for (auto* voice : { &pairs, &single })
            {
                voice->engine.leftShimmerBuffer[i] = static_cast<float> (i % 97) - 48.0f;
                voice->engine.rightShimmerBuffer[i] = static_cast<float> (i % 89) * 0.25f;
            }

        for (int stretch = 0; stretch < 1200; ++stretch)
        {
            StereoStretch wet, input, voice;
            for (size_t n = 0; n < length; ++n)
                wet.left[n] = random.nextFloat() - 0.5f, wet.right[n] = random.nextFloat() - 0.5f;
            shimmerStage<avx2Build> (pairs.engine, pairs.windows, pairs.block, wet, input, voice, length);
            for (size_t n = 0; n < length; ++n)
            {
                StereoStretch oneWet, oneInput, oneVoice;
                oneWet.left[0] = wet.left[n], oneWet.right[0] = wet.right[n];
                shimmerStage<plainBuild> (single.engine, single.windows, single.block, oneWet, oneInput, oneVoice, 1);
                ASSERT_EQ (std::memcmp (&voice.left[n], &oneVoice.left[0], sizeof (float)), 0) << stretch << " " << n;
                ASSERT_EQ (std::memcmp (&voice.right[n], &oneVoice.right[0], sizeof (float)), 0) << stretch << " " << n;
            }
        }
        EXPECT_EQ (pairs.engine.shimmerPhases, single.engine.shimmerPhases);
        EXPECT_EQ (pairs.engine.leftShimmerWrite, single.engine.leftShimmerWrite);
        EXPECT_EQ (pairs.engine.rightShimmerWrite, single.engine.rightShimmerWrite);
        EXPECT_TRUE (pairs.engine.leftShimmerBuffer == single.engine.leftShimmerBuffer);
    }
}

TEST (Network, WherePerLineWritePositionsStartChangesNothing)
{
    // The lines always write at one shared position, and the engine stores it once per
    // line. Turning each line's ring so that its position lands elsewhere must change
    // no output bit, in every build of the sample loop.
    for (auto build : everyInstructionSet)
    {
        if (! canRun (build))
            continue;
        SCOPED_TRACE (buildName (build));
        auto shared = preparedProcessor (48000.0, 256);
        auto turned = preparedProcessor (48000.0, 256);
        for (auto* p : { shared.get(), turned.get() })
        {
            p->instructionSet = build;
            setPlainValue (*p, ID::drift, 1.0f);
            setPlainValue (*p, ID::size, 0.2f);
            jumpSmoothingToParameters (*p);
        }
        const auto input = [] (size_t n, float scale)
        {
            auto s = silence (n);
            juce::Random random (7);
            for (size_t i = 0; i < n; ++i)
            {
                s.left[i] = scale * (random.nextFloat() - 0.5f);
                s.right[i] = scale * (random.nextFloat() - 0.5f);
            }
            return s;
        };
        run (*shared, input (12000, 0.5f), 256);
        run (*turned, input (12000, 0.5f), 256);

        auto& e = turned->engine;
        for (size_t k = 0; k < 4; ++k)
        {
            for (auto [lines, positions, turn] : { std::tuple { &e.leftDelayLines, &e.leftWriteIndices, 1000 * static_cast<int> (k) + 17 },
                                                   std::tuple { &e.rightDelayLines, &e.rightWriteIndices, 3001 * static_cast<int> (k) + 5 } })
            {
                auto& line = (*lines)[k];
                std::rotate (line.rbegin(), line.rbegin() + turn, line.rend()); // sample i moves to i + turn
                (*positions)[k] = ((*positions)[k] + turn) & delayLineMask;
            }
        }

        const auto a = run (*shared, input (6000, 0.3f), 256);
        const auto b = run (*turned, input (6000, 0.3f), 256);
        ASSERT_EQ (std::memcmp (a.left.data(), b.left.data(), a.left.size() * sizeof (float)), 0);
        ASSERT_EQ (std::memcmp (a.right.data(), b.right.data(), a.right.size() * sizeof (float)), 0);
    }
}
