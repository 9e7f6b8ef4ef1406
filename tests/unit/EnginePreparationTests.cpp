// Engine state: what prepareToPlay sizes and resets, and what releaseResources keeps.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

using namespace testing_helpers;
using namespace vorra::plugins::kelm;

namespace
{
bool allZero (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; });
}

void expectSilentBuffersOfFullSize (const VoidEngine& e)
{
    for (const auto* lines : { &e.leftDelayLines, &e.rightDelayLines })
        for (const auto& line : *lines)
        {
            EXPECT_EQ (line.size(), 131072u);
            EXPECT_TRUE (allZero (line));
        }
    for (const auto* b : { &e.leftShimmerBuffer, &e.rightShimmerBuffer })
    {
        EXPECT_EQ (b->size(), 8192u);
        EXPECT_TRUE (allZero (*b));
    }
    for (const auto* b : { &e.leftScatterBuffer, &e.rightScatterBuffer })
    {
        EXPECT_EQ (b->size(), 131072u);
        EXPECT_TRUE (allZero (*b));
    }
}

bool allGrainsIdle (const VoidEngine& e)
{
    for (const auto* grains : { &e.leftGrains, &e.rightGrains })
        for (const auto& g : *grains)
            if (g.active || g.position != 0.0f || g.phase != 0.0f || g.phaseIncrement != 0.0f)
                return false;
    return true;
}

/** Puts every stage to work so that preparation has something to reset. */
void dirty (VorraAudioProcessor& p)
{
    for (auto* id : { ID::size, ID::gravity, ID::shimmer, ID::scatter, ID::chop, ID::drift, ID::mix })
        setPlainValue (p, id, 1.0f);
    jumpSmoothingToParameters (p);
    auto noise = silence (20000);
    juce::Random random (7);
    for (auto* ch : { &noise.left, &noise.right })
        for (auto& x : *ch)
            x = random.nextFloat() * 2.0f - 1.0f;
    run (p, noise, 256);
}
} // namespace

TEST (EnginePreparation, BuffersHaveFixedSizesAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 1, 64, 4096 })
        {
            SCOPED_TRACE (rate);
            VorraAudioProcessor p;
            p.prepareToPlay (rate, block);
            expectSilentBuffersOfFullSize (p.engine);
        }
}

TEST (EnginePreparation, LevelReleaseFallsSixtyDecibelsInThreeTenthsOfASecond)
{
    const std::pair<double, float> cases[] = { { 44100.0, 0.999478f }, { 48000.0, 0.999520f }, { 96000.0, 0.999760f } };
    for (auto [rate, expected] : cases)
    {
        auto p = preparedProcessor (rate);
        EXPECT_NEAR (p->levelRelease, expected, 1e-6f) << rate;
        EXPECT_EQ (p->levelRelease, std::pow (0.001f, 1.0f / (0.3f * static_cast<float> (rate))));
    }
}

TEST (EnginePreparation, ResetsEveryStateToItsRestartValueWhateverTheParameters)
{
    VorraAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    dirty (p);
    ASSERT_FALSE (allGrainsIdle (p.engine));

    p.prepareToPlay (48000.0, 512);

    EXPECT_EQ (p.currentSampleRate, 48000.0);
    EXPECT_NEAR (p.levelRelease, 0.999520f, 1e-6f);
    EXPECT_EQ (p.lfoPhases, (std::array<float, 8> { 0.0f, 0.25f, 0.5f, 0.75f, 0.13f, 0.38f, 0.63f, 0.88f }));
    EXPECT_EQ (p.engine.shimmerPhases, (std::array<float, 4> { 0.0f, 0.5f, 0.1f, 0.6f }));
    const float smoothed[] = { p.smoothedSize, p.smoothedGravity, p.smoothedDamping, p.smoothedShimmer,
                               p.smoothedScatter, p.smoothedChop, p.smoothedDrift, p.smoothedMix };
    const float restart[] = { 0.5f, 0.72f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (smoothed[i], restart[i]) << i;

    expectSilentBuffersOfFullSize (p.engine);
    EXPECT_TRUE (allGrainsIdle (p.engine));
    EXPECT_EQ (p.engine.leftWriteIndices, (std::array<int32_t, 4> {}));
    EXPECT_EQ (p.engine.rightWriteIndices, (std::array<int32_t, 4> {}));
    EXPECT_EQ (p.engine.leftDampStates, (std::array<float, 4> {}));
    EXPECT_EQ (p.engine.rightDampStates, (std::array<float, 4> {}));
    EXPECT_EQ (p.engine.leftShimmerWrite, 0);
    EXPECT_EQ (p.engine.rightShimmerWrite, 0);
    EXPECT_EQ (p.engine.scatterWriteIndex, 0);
    EXPECT_EQ (p.engine.grainCountdown, 0.0f);
    EXPECT_EQ (p.chopPhase, 0.0f);
    EXPECT_EQ (p.chopGain, 0.0f);
    EXPECT_EQ (p.levelEnvelope, 0.0f);
    EXPECT_EQ (p.outputLevel.load(), 0.0f);
}

TEST (EnginePreparation, PreparingTwiceEqualsPreparingOnceAndTheGeneratorRunsOn)
{
    VorraAudioProcessor once, twice;
    once.prepareToPlay (48000.0, 512);
    twice.prepareToPlay (48000.0, 512);
    twice.prepareToPlay (48000.0, 512);
    EXPECT_EQ (once.engine.leftDelayLines, twice.engine.leftDelayLines);
    EXPECT_EQ (once.lfoPhases, twice.lfoPhases);
    EXPECT_EQ (once.rng, twice.rng);
    EXPECT_EQ (once.rng, std::mt19937 (42)) << "seeded once at construction, never reseeded";

    dirty (once);
    const auto drawn = once.rng;
    ASSERT_NE (drawn, std::mt19937 (42));
    once.prepareToPlay (48000.0, 512);
    EXPECT_EQ (once.rng, drawn);
}

TEST (EnginePreparation, ANewRateSoundsFromTheFirstBlockAsOnAFreshProcessor)
{
    // The restarted glide asks for the same controls as after the last preparation;
    // the block's values must still follow the new rate. Standing still, the glide is
    // where preparing starts it (damping at 0.5, the rest at the defaults), and the
    // host hands over the same values as before.
    for (const bool standingStill : { false, true })
    for (const double rate : { 96000.0, 44100.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << (standingStill ? " Hz, the glide standing still" : " Hz, the glide moving"));
        VorraAudioProcessor again, fresh;
        again.prepareToPlay (rate == 44100.0 ? 96000.0 : 44100.0, 256);
        if (standingStill)
        {
            setPlainValue (again, ID::damping, 0.5f);
            setPlainValue (fresh, ID::damping, 0.5f);
            run (again, silence (512), 256); // at the defaults' targets the glide stays where it starts
            for (size_t i = 0; i < smoothedMembers.size(); ++i)
                EXPECT_EQ (again.*smoothedMembers[i], vorra::plugins::kelm::smoothingRestartValues[i]) << "control " << i;
        }
        else
            run (again, silence (256), 256);
        again.prepareToPlay (rate, 256);
        fresh.prepareToPlay (rate, 256);
        const auto input = impulse (4096);
        const auto a = run (again, input, 256), b = run (fresh, input, 256);
        EXPECT_TRUE (a.left == b.left && a.right == b.right);
        EXPECT_EQ (again.lfoPhases, fresh.lfoPhases);
    }
}

TEST (EnginePreparation, ReleaseSilencesBuffersButKeepsPositionsAndPhases)
{
    VorraAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    dirty (p);

    const auto writeL = p.engine.leftWriteIndices;
    const auto shimmerWrite = p.engine.leftShimmerWrite;
    const auto scatterWrite = p.engine.scatterWriteIndex;
    const auto lfo = p.lfoPhases;
    const auto shimmerPhases = p.engine.shimmerPhases;
    const auto countdown = p.engine.grainCountdown;
    const auto chop = std::make_pair (p.chopPhase, p.chopGain);
    const auto mix = p.smoothedMix;
    const auto rng = p.rng;

    p.releaseResources();

    expectSilentBuffersOfFullSize (p.engine);
    EXPECT_TRUE (allGrainsIdle (p.engine));
    EXPECT_EQ (p.engine.leftDampStates, (std::array<float, 4> {}));
    EXPECT_EQ (p.levelEnvelope, 0.0f);
    EXPECT_EQ (p.outputLevel.load(), 0.0f);

    EXPECT_EQ (p.engine.leftWriteIndices, writeL);
    EXPECT_EQ (p.engine.leftShimmerWrite, shimmerWrite);
    EXPECT_EQ (p.engine.scatterWriteIndex, scatterWrite);
    EXPECT_EQ (p.lfoPhases, lfo);
    EXPECT_EQ (p.engine.shimmerPhases, shimmerPhases);
    EXPECT_EQ (p.engine.grainCountdown, countdown);
    EXPECT_EQ (std::make_pair (p.chopPhase, p.chopGain), chop);
    EXPECT_EQ (p.smoothedMix, mix);
    EXPECT_EQ (p.rng, rng);
}

TEST (EnginePreparation, ReleaseBeforePrepareAllocatesNothing)
{
    VorraAudioProcessor p;
    p.releaseResources();
    EXPECT_TRUE (p.engine.leftDelayLines[0].empty());
    EXPECT_TRUE (p.engine.leftShimmerBuffer.empty());
    EXPECT_TRUE (p.engine.rightScatterBuffer.empty());
    EXPECT_EQ (p.engine.shimmerPhases, (std::array<float, 4> { 0.0f, 0.5f, 0.1f, 0.6f }));
}

TEST (EnginePreparation, UnusableSampleRatesKeepTheLastGoodRate)
{
    const auto input = impulse (20000);
    for (double bad : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        VorraAudioProcessor fresh;
        fresh.prepareToPlay (bad, 256);
        EXPECT_EQ (fresh.currentSampleRate, 44100.0) << "before any good rate: the construction rate";
        expectSilentBuffersOfFullSize (fresh.engine);

        auto p = preparedProcessor (96000.0, 256);
        p->prepareToPlay (bad, 256);
        const auto out = run (*p, input, 256);
        EXPECT_EQ (out.left, run (*preparedProcessor (96000.0, 256), input, 256).left);
        EXPECT_TRUE (std::all_of (out.left.begin(), out.left.end(), [] (float x) { return std::isfinite (x); }));
    }
}

// A fresh processor runs the widest build of the sample loop this machine can run. The
// golden hashes cannot tell (every build gives the same bits), so the choice is held
// against what the kernel says of the processor: its flags in /proc/cpuinfo on Linux.
TEST (EnginePreparation, FreshProcessorRunsTheWidestBuildTheMachineCan)
{
    VorraAudioProcessor processor;
#if VORRA_X86_64_BUILDS && defined(__linux__)
    std::ifstream cpuinfo ("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline (cpuinfo, line))
        if (line.rfind ("flags", 0) == 0)
        {
            std::istringstream words (line.substr (line.find (':') + 1));
            for (std::string flag; words >> flag;)
                flags.insert (flag);
            break;
        }
    ASSERT_FALSE (flags.empty());
    const auto has = [&] (std::initializer_list<const char*> wanted)
    { return std::all_of (wanted.begin(), wanted.end(), [&] (const char* f) { return flags.count (f) != 0; }); };

    const auto widest = has ({ "avx512f", "avx512vl", "avx512dq", "avx512bw" }) ? InstructionSet::avx512
                        : has ({ "avx2" })                                      ? InstructionSet::avx2
                        : has ({ "avx" })                                       ? InstructionSet::avx
                                                                                : InstructionSet::baseline;
    EXPECT_EQ (buildName (processor.instructionSet), std::string (buildName (widest)));
#elif VORRA_X86_64_BUILDS
    EXPECT_EQ (processor.instructionSet, bestInstructionSet());
#else
    EXPECT_EQ (processor.instructionSet, InstructionSet::baseline); // the only build here
#endif
}
