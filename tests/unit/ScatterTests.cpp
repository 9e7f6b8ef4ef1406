// The grain cloud: spawn lengths and bounds, slot use, the generator, normalisation.
#include "NetworkStage.h"
#include "PhaseStage.h"
#include "ScatterStage.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace vorra::plugins::kelm;

namespace
{
// Gives the grain cloud tests an engine with silent history buffers, a generator with a fixed
// seed, and the window state that scatterStage takes. The tests work upwards through the layers:
// they spawn pairs directly, run single channels on hand-built grains, then call the whole stage
// and finally the processor. Grains sit in matching left and right slots, and distances are
// measured back from the shared write index.
struct ScatterFixture
{
    VoidEngine engine;
    std::mt19937 rng { 42 };
    WindowMemo windows;
    WindowWalk walk;

    ScatterFixture()
    {
        engine.leftScatterBuffer.assign (131072, 0.0f);
        engine.rightScatterBuffer.assign (131072, 0.0f);
    }

    /** Samples between the slot the next sample goes to and a grain's position. */
    int32_t distance (const VoidEngine::Grain& g) const
    {
        // The mask folds a negative difference back into the ring. With a mask of 131071, a write
        // index of 5000 and a grain at 130000, -125000 becomes 6072.
        return (engine.scatterWriteIndex - static_cast<int32_t> (g.position)) & scatterMask;
    }
};
} // namespace

TEST (Scatter, GrainLengthsBoundsAndReloads)
{
    // The rows fit length = rate * (0.1 + 0.12 * amount), hi = length + 2 * rate * amount and
    // reload = length * 0.55 / 6. For 48000 and 0.5 that is 7680, 55680 and 704. At 96000 the
    // upper bound would be 213120, so it is held at 131071.
    struct Case { float rate, amount; int32_t length, hi; float reload; };
    const Case cases[] = {
        { 48000.0f, 0.25f, 6240, 30240, 572.0f },
        { 48000.0f, 0.5f, 7680, 55680, 704.0f },
        { 48000.0f, 1.0f, 10560, 106560, 968.0f },
        { 96000.0f, 1.0f, 21120, 131071, 1936.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        ScatterFixture f;
        // The shortest distance in the table is 6240, so from index 5000 every position reaches
        // back past the start of the buffer and has to wrap.
        f.engine.scatterWriteIndex = 5000;
        int32_t nearest = INT32_MAX, farthest = 0;
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            // Freeing the left slot is enough to make each attempt land in slot 0 again.
            f.engine.leftGrains[0].active = false;
            spawnGrainPair (f.engine, f.rng, c.amount, c.rate);
            const auto& left = f.engine.leftGrains[0];
            const auto& right = f.engine.rightGrains[0];
            ASSERT_TRUE (left.active && right.active);
            EXPECT_EQ (left.phaseIncrement, 1.0f / (float) c.length);
            EXPECT_EQ (right.phaseIncrement, left.phaseIncrement);
            EXPECT_EQ (left.position, std::floor (left.position));
            for (auto d : { f.distance (left), f.distance (right) })
            {
                nearest = std::min (nearest, d);
                farthest = std::max (farthest, d);
                ASSERT_GE (d, c.length);
                ASSERT_LE (d, c.hi);
            }
        }
        EXPECT_NEAR (f.engine.grainCountdown, c.reload, 0.5f);
        // The 800 draws must reach both outer twentieths of the range: for amount 0.5, below 10080
        // and above 53280.
        EXPECT_LT (nearest, c.length + (c.hi - c.length) / 20) << "draws cover the range";
        EXPECT_GT (farthest, c.hi - (c.hi - c.length) / 20);
    }
}

TEST (Scatter, DrawsUseTheUniformDistributionLeftThenRight)
{
    ScatterFixture f;
    spawnGrainPair (f.engine, f.rng, 0.5f, 48000.0f);
    // A second generator with the same seed replays the draws. The positions match only if the
    // stage uses the same distribution, the same inclusive bounds and the order left before right.
    std::mt19937 reference (42);
    std::uniform_int_distribution<int32_t> distance (7680, 55680);
    const auto left = distance (reference);
    const auto right = distance (reference);
    EXPECT_EQ (f.engine.leftGrains[0].position, (float) ((0 - left) & scatterMask));
    EXPECT_EQ (f.engine.rightGrains[0].position, (float) ((0 - right) & scatterMask));
}

TEST (Scatter, SlotsFillLowestFirstAndABusyCloudDrawsNothing)
{
    ScatterFixture f;
    f.engine.leftGrains[0].active = true;
    f.engine.leftGrains[2].active = true;
    spawnGrainPair (f.engine, f.rng, 0.5f, 48000.0f);
    EXPECT_TRUE (f.engine.leftGrains[1].active);
    EXPECT_TRUE (f.engine.rightGrains[1].active);

    for (auto& g : f.engine.leftGrains)
        g.active = true;
    f.engine.rightGrains = {}; // the right slots are never consulted
    // Comparing generator states shows that not even a discarded draw was taken, so later grains
    // do not depend on failed spawns.
    const auto before = f.rng;
    // Carrying the remainder over would give 701 instead of 704.
    f.engine.grainCountdown = -3.0f;
    spawnGrainPair (f.engine, f.rng, 0.5f, 48000.0f);
    EXPECT_EQ (f.rng, before);
    EXPECT_EQ (f.engine.grainCountdown, 704.0f) << "reloaded, and the negative remainder dropped";
    for (const auto& g : f.engine.rightGrains)
        EXPECT_FALSE (g.active);
}

TEST (Scatter, GrainsSoundForTheirRunningPhaseSum)
{
    // Adding the rounded 1 / length again and again can end a grain one sample early or late, so
    // the expected counts are not simply the lengths.
    struct Case { int32_t length; int samples; };
    for (auto c : { Case { 100, 101 }, Case { 7680, 7680 }, Case { 10560, 10559 } })
    {
        VoidEngine::Grains grains {};
        grains[0] = { 0.0f, 0.0f, 1.0f / (float) c.length, true };
        std::vector<float> buffer (131072, 1.0f);
        int sounding = 0;
        while (grains[0].active)
        {
            VoidEngine::scatterChannel (grains, buffer, 1.0f, 0.0f);
            ++sounding;
        }
        EXPECT_EQ (sounding, c.samples) << c.length;
        EXPECT_EQ (grains[0].position, (float) c.samples);
    }
}

TEST (Scatter, SumIsNormalisedOnlyFromTwoGrainsOn)
{
    // With ones in the buffer, position does not matter and the output is the sum of the windows
    // after normalisation.
    std::vector<float> buffer (131072, 1.0f);
    auto grainsAtPeak = [] (int count)
    {
        VoidEngine::Grains grains {};
        for (int k = 0; k < count; ++k)
            grains[(size_t) k] = { 10.0f, 0.5f, 0.001f, true }; // window 1 at phase 0.5
        return grains;
    };

    auto one = grainsAtPeak (1);
    EXPECT_FLOAT_EQ (VoidEngine::scatterChannel (one, buffer, 1.0f, 0.0f), 1.0f);
    auto six = grainsAtPeak (6);
    // The divisor is 0.75 per active grain, 4.5 for six. Applied to a single grain it would boost
    // the sound to 1.33, hence the exception above.
    EXPECT_FLOAT_EQ (VoidEngine::scatterChannel (six, buffer, 1.0f, 0.0f), 6.0f / 4.5f);

    // A grain on its first sample adds nothing but counts towards the normalisation.
    auto two = grainsAtPeak (1);
    two[3] = { 20.0f, 0.0f, 0.001f, true };
    EXPECT_FLOAT_EQ (VoidEngine::scatterChannel (two, buffer, 1.0f, 0.0f), 1.0f / 1.5f);

    VoidEngine::Grains none {};
    // Without grains only the input remains, scaled by one minus the amount.
    EXPECT_FLOAT_EQ (VoidEngine::scatterChannel (none, buffer, 0.25f, 0.8f), 0.8f * 0.75f);
}

TEST (Scatter, AThousandthIsStillOffButTheHistoryIsRecorded)
{
    ScatterFixture f;
    StereoStretch wet;
    wet.left[0] = 0.3f, wet.right[0] = -0.2f;
    scatterStage<plainBuild> (f.engine, f.rng, f.windows, f.walk, 0.001f, 48000.0f, wet, 1);
    EXPECT_EQ (wet.left[0], 0.3f);
    EXPECT_EQ (wet.right[0], -0.2f);
    EXPECT_EQ (f.engine.scatterWriteIndex, 1);
    EXPECT_EQ (f.engine.leftScatterBuffer[0], 0.3f);
    EXPECT_EQ (f.engine.rightScatterBuffer[0], -0.2f);
    // The countdown is left at zero, which is why the next call can spawn on its first sample.
    EXPECT_EQ (f.engine.grainCountdown, 0.0f);
    EXPECT_FALSE (f.engine.leftGrains[0].active);

    // Just above: the first sample spawns at once; its grain is silent on its first
    // sample, so the channels are only attenuated.
    wet.left[0] = 0.3f, wet.right[0] = -0.2f;
    const float amount = std::nextafter (0.001f, 1.0f);
    scatterStage<plainBuild> (f.engine, f.rng, f.windows, f.walk, amount, 48000.0f, wet, 1);
    EXPECT_TRUE (f.engine.leftGrains[0].active);
    EXPECT_TRUE (f.engine.rightGrains[0].active);
    EXPECT_EQ (wet.left[0], 0.3f * (1.0f - amount));
    EXPECT_EQ (wet.right[0], -0.2f * (1.0f - amount));
}

TEST (Scatter, PairsShareTimingButNotDistanceThroughTheProcessor)
{
    auto p = preparedProcessor (48000.0, 512);
    setPlainValue (*p, ID::scatter, 1.0f);
    // Without the jump the amount would glide up from its old value, and early grains would get
    // other lengths.
    jumpSmoothingToParameters (*p);
    run (*p, impulse (48000), 512);
    int busy = 0, differentPositions = 0;
    for (size_t k = 0; k < 6; ++k)
    {
        const auto& l = p->engine.leftGrains[k];
        const auto& r = p->engine.rightGrains[k];
        EXPECT_EQ (l.active, r.active);
        EXPECT_EQ (l.phase, r.phase);
        EXPECT_EQ (l.phaseIncrement, r.phaseIncrement);
        busy += l.active ? 1 : 0;
        differentPositions += l.position != r.position ? 1 : 0;
    }
    // Grains of 10560 samples started every 968 would need about eleven slots, so the six stay
    // nearly full. A freed slot waits at most one reload for its next grain.
    EXPECT_GE (busy, 5) << "the cloud holds close to six grains";
    EXPECT_GE (differentPositions, 4);
}
