// The exact output of a few fixed settings, as a hash of every output bit. The engine's
// sound is defined sample for sample: any change of a single bit, a signed zero
// included, changes the hash. When a change of the sound is intended, take the new
// hashes from the failures and update them here in the same commit.
#include "ScatterStage.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_helpers;
using vorra::plugins::kelm::InstructionSet;

namespace
{
/** FNV-1a over the bit patterns of both channels. */
std::uint64_t hashBits (const Stereo& s)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const auto* channel : { &s.left, &s.right })
        for (float x : *channel)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &x, sizeof (bits));
            for (int i = 0; i < 4; ++i)
            {
                h ^= (bits >> (8 * i)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

/** Half a second of noise bursts with a signed zero and a stray infinity in them. */
Stereo testInput (size_t n)
{
    auto s = silence (n);
    std::uint32_t state = 12345;
    for (size_t i = 0; i < std::min<size_t> (n, 22050); ++i)
    {
        state = state * 1664525u + 1013904223u;
        s.left[i] = static_cast<float> (static_cast<std::int32_t> (state) >> 8) / 16777216.0f;
        s.right[i] = (i / 300) % 2 == 0 ? -s.left[i] * 0.5f : 0.0f;
    }
    s.left[100] = -0.0f;
    s.right[101] = std::numeric_limits<float>::infinity();
    return s;
}

struct GoldenCase
{
    const char* name;
    double rate;
    int block;
    std::vector<std::pair<const char*, float>> settings;
    bool settle;
    std::uint64_t hash;
};

/** Every build of the sample loop this processor can run: each must give the same bits. */
std::vector<InstructionSet> runnableBuilds()
{
    std::vector<InstructionSet> builds;
    for (auto set : vorra::plugins::kelm::everyInstructionSet)
        if (canRun (set))
            builds.push_back (set);
    return builds;
}

class GoldenOutput : public ::testing::TestWithParam<InstructionSet>
{
protected:
    std::unique_ptr<VorraAudioProcessor> processor (double rate, int block) const
    {
        auto p = preparedProcessor (rate, block);
        p->instructionSet = GetParam();
        return p;
    }
};

Stereo render (std::unique_ptr<VorraAudioProcessor> p, const GoldenCase& c, size_t length)
{
    for (const auto& [id, value] : c.settings)
        setPlainValue (*p, id, value);
    if (c.settle)
        jumpSmoothingToParameters (*p);
    return run (*p, testInput (length), c.block);
}

const std::vector<std::pair<const char*, float>> everyStage {
    { ID::size, 1.0f }, { ID::gravity, 1.0f }, { ID::shimmer, 1.0f }, { ID::scatter, 1.0f },
    { ID::chop, 1.0f }, { ID::drift, 1.0f }, { ID::mix, 1.0f }
};

const GoldenCase goldenCases[] = {
    { "defaults, gliding from the restart values", 44100.0, 512, {}, false, 0xaeb967348b2cc6d6ull },
    { "every stage active", 48000.0, 512, everyStage, true, 0xe1e9e5b53a0cbd0eull },
    { "every stage, gliding there in odd blocks", 44100.0, 100, everyStage, false, 0xee0e955d68a5ce67ull },
    { "scatter at 48 kHz", 48000.0, 256, { { ID::scatter, 0.6f }, { ID::drift, 0.3f } }, true, 0x50287da8bfc63cc1ull },
    // Below about 1.7 kHz the shortest line is shorter than a stretch, and the engine
    // goes sample by sample; the glide crosses that limit near its end.
    { "a very low rate, sample by sample", 1000.0, 64, { { ID::size, 0.0f }, { ID::drift, 1.0f }, { ID::shimmer, 0.8f }, { ID::scatter, 0.5f }, { ID::chop, 0.3f }, { ID::mix, 0.8f } }, true, 0x6db744a7636a66e5ull },
    { "a low rate, gliding across the stretch's limit", 1600.0, 16, { { ID::size, 0.0f }, { ID::drift, 1.0f }, { ID::shimmer, 0.5f } }, false, 0xb4facdaabc825930ull },
    { "shimmer and chop, partly", 44100.0, 512, { { ID::shimmer, 0.4f }, { ID::chop, 0.5f }, { ID::damping, 0.9f } }, true, 0x738d0424d2c9d8e8ull },
};

constexpr size_t goldenLength = 3 * 44100;
} // namespace

TEST_P (GoldenOutput, FixedSettingsRenderToTheSameBits)
{
    for (const auto& c : goldenCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (hashBits (render (processor (c.rate, c.block), c, goldenLength)), c.hash);
    }
}

TEST_P (GoldenOutput, FreezeAfterInputRendersToTheSameBits)
{
    // Fill the lines, then hold them: freeze acts from the next block on.
    auto p = processor (44100.0, 512);
    setPlainValue (*p, ID::shimmer, 0.5f);
    setPlainValue (*p, ID::drift, 0.5f);
    jumpSmoothingToParameters (*p);
    auto out = run (*p, testInput (44100), 512);
    setPlainValue (*p, ID::freeze, 1.0f);
    const auto frozen = run (*p, testInput (2 * 44100), 512);
    out.left.insert (out.left.end(), frozen.left.begin(), frozen.left.end());
    out.right.insert (out.right.end(), frozen.right.begin(), frozen.right.end());
    EXPECT_EQ (hashBits (out), 0xfb7053c170e8ed4bull);
}

TEST_P (GoldenOutput, MonoBufferRendersToTheSameBits)
{
    // One channel: the right input reads the left, and the right result overwrites it.
    auto p = processor (44100.0, 512);
    setPlainValue (*p, ID::shimmer, 0.7f);
    setPlainValue (*p, ID::scatter, 0.3f);
    jumpSmoothingToParameters (*p);
    auto mono = testInput (goldenLength).left;
    juce::MidiBuffer midi;
    for (size_t start = 0; start < mono.size(); start += 512)
    {
        float* channels[] = { mono.data() + start };
        juce::AudioBuffer<float> buffer (channels, 1, static_cast<int> (std::min<size_t> (512, mono.size() - start)));
        p->processBlock (buffer, midi);
    }
    EXPECT_EQ (hashBits ({ mono, {} }), 0x51f621e3281a60abull);
}

TEST_P (GoldenOutput, SilenceOfNegativeZerosKeepsEverySignOfZero)
{
    // Where nothing but zeros flows, only the arithmetic decides each zero's sign.
    for (const auto& settings : { std::vector<std::pair<const char*, float>> {}, everyStage })
    {
        auto p = processor (44100.0, 512);
        for (const auto& [id, value] : settings)
            setPlainValue (*p, id, value);
        auto input = silence (44100);
        std::fill (input.left.begin(), input.left.end(), -0.0f);
        const auto out = run (*p, input, 512);
        EXPECT_EQ (hashBits (out), 0xa7df48a9003d9da5ull);
    }
}

TEST_P (GoldenOutput, ShimmerAtZeroStillDecidesTheSignOfANegativeZeroInput)
{
    // The one case where a silent shimmer voice still counts: a negative-zero input
    // meets a line whose reflection is a negative zero. Then -0 + 0 x (negative voice)
    // is -0, and that zero, not +0, is what the line stores.
    auto p = processor (44100.0, 512);
    ASSERT_EQ (p->smoothedShimmer, 0.0f);
    std::fill (p->engine.leftShimmerBuffer.begin(), p->engine.leftShimmerBuffer.end(), -1.0f);
    std::fill (p->engine.leftDelayLines[0].begin(), p->engine.leftDelayLines[0].end(), -0.0f);
    p->engine.leftDampStates[0] = -0.0f;

    Stereo input { { -0.0f }, { 0.0f } };
    run (*p, input, 1);
    const float stored = p->engine.leftDelayLines[0][0];
    EXPECT_EQ (stored, 0.0f);
    EXPECT_TRUE (std::signbit (stored));
}

INSTANTIATE_TEST_SUITE_P (EveryBuild, GoldenOutput, ::testing::ValuesIn (runnableBuilds()),
                          [] (const auto& build) { return std::string (buildName (build.param)); });

TEST (GoldenScatter, GrainPairsRenderExactlyAsEachChannelAlone)
{
    // The engine renders both channels' grains in vector lanes; it must equal
    // scatterChannel on the left, then on the right, also where a pair's phases differ,
    // a slot is idle, and grains replay stretches of negative zeros. The window memo is
    // small, so grains of different lengths keep taking each other's slots.
    using namespace vorra::plugins::kelm;
    VoidEngine e;
    WindowMemo windows;
    windows.resize (1, 64);
    e.leftScatterBuffer.resize (scatterLength);
    e.rightScatterBuffer.resize (scatterLength);
    juce::Random random (3);
    for (size_t i = 0; i < e.leftScatterBuffer.size(); ++i)
    {
        e.leftScatterBuffer[i] = i >= 1000 && i < 1100 ? -0.0f : random.nextFloat() - 0.5f;
        e.rightScatterBuffer[i] = random.nextFloat() - 0.5f;
    }

    for (size_t k = 0; k < 5; ++k) // slot 5 stays idle
    {
        const float increment = 1.0f / static_cast<float> (50 + 30 * k);
        e.leftGrains[k] = { static_cast<float> (1000 * k), 0.0f, increment, true };
        e.rightGrains[k] = { static_cast<float> (7000 + 900 * k), k == 3 ? 0.25f : 0.0f, increment, true };
    }
    auto leftAlone = e.leftGrains, rightAlone = e.rightGrains;
    auto left = lanesOf (e.leftGrains), right = lanesOf (e.rightGrains);

    for (int n = 0; n < 400; ++n)
    {
        const float inL = n % 7 == 0 ? -0.0f : random.nextFloat(), inR = -random.nextFloat();
        float wetL = inL, wetR = inR;
        renderGrainPairs (left, right, e, windows, 0.7f, wetL, wetR);
        const float expectedL = VoidEngine::scatterChannel (leftAlone, e.leftScatterBuffer, 0.7f, inL);
        const float expectedR = VoidEngine::scatterChannel (rightAlone, e.rightScatterBuffer, 0.7f, inR);
        ASSERT_EQ (std::memcmp (&wetL, &expectedL, sizeof (float)), 0) << n;
        ASSERT_EQ (std::memcmp (&wetR, &expectedR, sizeof (float)), 0) << n;
    }
    storeAdvanced (left, e.leftGrains);
    storeAdvanced (right, e.rightGrains);
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ (e.leftGrains[k].position, leftAlone[k].position);
        EXPECT_EQ (e.rightGrains[k].position, rightAlone[k].position);
        EXPECT_EQ (e.leftGrains[k].phase, leftAlone[k].phase);
        EXPECT_EQ (e.rightGrains[k].phase, rightAlone[k].phase);
        EXPECT_EQ (e.leftGrains[k].active, leftAlone[k].active);
        EXPECT_EQ (e.rightGrains[k].active, rightAlone[k].active);
    }
}

TEST (GoldenScatter, WholeStretchesRenderExactlyAsSampleBySample)
{
    // With wide registers a stretch's grains are rendered along time, after the stretch
    // is recorded whole. It must give what the stage gives one sample at a time: across
    // grain starts, reads that wrap round the history, a grain reading just ahead of the
    // write position (whose slot a later sample of the stretch records), pairs whose
    // phases differ, and a gliding amount.
    using namespace vorra::plugins::kelm;
    struct Case
    {
        const char* name;
        float sampleRate, amount, amountStep;
        std::int32_t writeIndex;
        bool grainAhead, pairsApart;
    };
    const Case cases[] = {
        { "a steady cloud", 48000.0f, 1.0f, 0.0f, 5000, false, false },
        { "round the end of the history", 96000.0f, 0.6f, 0.0f, scatterLength - 200, false, false },
        { "a grain just ahead of the writes", 48000.0f, 0.8f, 0.0f, 20000, true, false },
        { "pairs apart", 48000.0f, 0.5f, 0.0f, 70000, false, true },
        { "a gliding amount", 44100.0f, 0.2f, 0.0005f, 100, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoidEngine e;
        juce::Random random (7);
        for (auto* history : { &e.leftScatterBuffer, &e.rightScatterBuffer })
        {
            history->resize (scatterLength);
            for (auto& x : *history)
                x = random.nextInt (9) == 0 ? -0.0f : random.nextFloat() - 0.5f;
        }
        e.scatterWriteIndex = c.writeIndex;
        e.grainCountdown = 37.0f;
        for (size_t k = 0; k < 3; ++k) // grains under way, the last one ending soon
        {
            const float increment = 1.0f / static_cast<float> (900 + 200 * k);
            const auto start = static_cast<float> ((c.writeIndex - 300 * static_cast<std::int32_t> (k + 1)) & scatterMask);
            e.leftGrains[k] = { start, k == 2 ? 0.98f : 0.25f * static_cast<float> (k), increment, true };
            e.rightGrains[k] = { start + 77.0f, e.leftGrains[k].phase + (c.pairsApart ? 0.125f : 0.0f), increment, true };
        }
        if (c.grainAhead)
            e.leftGrains[4] = e.rightGrains[4] = { static_cast<float> (c.writeIndex + 5), 0.5f, 1.0f / 4000.0f, true };

        VoidEngine bySample = e;
        std::mt19937 rng (11), rngBySample (11);
        WindowMemo memo, memoBySample;
        memo.resize (1, 256);
        memoBySample.resize (1, 256);
        WindowWalk walk, noWalk;
        walk.resize (static_cast<int> (0.25f * c.sampleRate) + 64);
        float amount = c.amount;
        for (int stretch = 0; stretch < 300; ++stretch, amount += c.amountStep)
        {
            StereoStretch wet;
            for (size_t n = 0; n < stretchLength; ++n)
                wet.left[n] = random.nextFloat() - 0.5f, wet.right[n] = n % 5 == 0 ? -0.0f : random.nextFloat() - 0.5f;
            StereoStretch expected = wet;

            scatterStage<avx2Build> (e, rng, memo, walk, amount, c.sampleRate, wet, stretchLength);
            for (size_t n = 0; n < stretchLength; ++n)
            {
                StereoStretch one;
                one.left[0] = expected.left[n], one.right[0] = expected.right[n];
                scatterStage<plainBuild> (bySample, rngBySample, memoBySample, noWalk, amount, c.sampleRate, one, 1);
                expected.left[n] = one.left[0], expected.right[n] = one.right[0];
            }
            ASSERT_EQ (std::memcmp (&wet, &expected, sizeof wet), 0) << "stretch " << stretch;
        }
        EXPECT_EQ (e.scatterWriteIndex, bySample.scatterWriteIndex);
        EXPECT_EQ (e.grainCountdown, bySample.grainCountdown);
        EXPECT_TRUE (e.leftScatterBuffer == bySample.leftScatterBuffer && e.rightScatterBuffer == bySample.rightScatterBuffer);
        for (size_t k = 0; k < grainSlots; ++k)
            for (const auto& [grain, grainBySample] : { std::pair { e.leftGrains[k], bySample.leftGrains[k] },
                                                        std::pair { e.rightGrains[k], bySample.rightGrains[k] } })
            {
                EXPECT_EQ (grain.position, grainBySample.position) << k;
                EXPECT_EQ (grain.phase, grainBySample.phase) << k;
                EXPECT_EQ (grain.active, grainBySample.active) << k;
            }
    }
}
