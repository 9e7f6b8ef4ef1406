// The window memo: whatever it holds, a wanted lane gets exactly its phase's window.
#include "NetworkStage.h"
#include "PhaseStage.h"
#include "ShimmerStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

using namespace vorra::plugins::kelm;
using vorra::dsp::detail::Float8;
using vorra::dsp::detail::reinterpret;

TEST (WindowMemo, EveryWantedLaneGetsItsPhasesWindowThroughHitsMissesAndCollisions)
{
    // Two rows of 16 slots and 40 phases: phases share slots, lanes of one call share
    // slots, rows hold different phases in the same slot, and many phases come back.
    WindowMemo memo;
    memo.resize (2, 16);
    std::mt19937 rng (5);
    std::vector<float> pool;
    for (int i = 0; i < 40; ++i)
        pool.push_back (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
    pool[0] = 0.0f;
    pool[1] = 1.0f - 0x1p-24f;

    int worked = 0;
    auto window = [&worked] (Float8 p)
    {
        ++worked;
        return hannWindow (p);
    };

    constexpr int calls = 4000;
    for (int n = 0; n < calls; ++n)
    {
        Float8 phase {};
        Int8 row {}, wanted {};
        for (size_t k = 0; k < 8; ++k)
        {
            phase[k] = pool[rng() % pool.size()];
            row[k] = static_cast<std::int32_t> (rng() % 2);
            wanted[k] = rng() % 4 == 0 ? 0 : -1;
        }
        const auto got = reinterpret<std::array<float, 8>> (memo.windows<8> (phase, row, wanted, window));
        const auto expected = reinterpret<std::array<float, 8>> (hannWindow (phase));
        for (size_t k = 0; k < 8; ++k)
        {
            if (wanted[k] != 0)
            {
                ASSERT_EQ (std::memcmp (&got[k], &expected[k], sizeof (float)), 0) << "call " << n << ", lane " << k;
            }
        }
    }
    EXPECT_LT (worked, calls); // calls whose every wanted lane was found worked nothing out
}

TEST (WindowMemo, WorksOutEveryWindowBeforeItIsSized)
{
    WindowMemo memo;
    const Float8 phase { 0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 0.3f, 0.9f, 0.999f };
    const Float8 got = memo.windows<8> (phase, Int8 {}, Int8 {} - 1, [] (Float8 p) { return hannWindow (p); });
    const Float8 expected = hannWindow (phase);
    EXPECT_EQ (std::memcmp (&got, &expected, sizeof got), 0);
}

TEST (WindowWalk, ServesEveryWalkerOnItWithItsOwnWindowsAndNoOtherWalker)
{
    // Walkers of one increment get runs of exactly their phases' windows, wherever they
    // are found: by their last step, or searched for after their guess went stale. A
    // walker of another increment is refused unless it has only just set out, and then
    // the walk starts again with it. A walk without room refuses everyone.
    const float increment = 1.0f / 700.0f;
    const auto phaseAt = [increment] (int step)
    {
        float phase = 0.0f;
        for (int i = 0; i < step; ++i)
            phase = phase + increment;
        return phase;
    };
    const auto bits = [] (float x) { std::uint32_t b; std::memcpy (&b, &x, sizeof b); return b; };

    WindowWalk walk;
    walk.resize (800);
    struct Case { const char* what; size_t lane; float phase, increment; std::int32_t step; };
    const Case cases[] = {
        { "a walker setting out starts the walk", 0, 0.0f, increment, 0 },
        { "it is found again by its last step", 0, phaseAt (16), increment, 16 },
        { "another lane far along, searched for", 3, phaseAt (500), increment, 500 },
        { "a stale guess, searched for", 0, phaseAt (40), increment, 40 },
        { "off the walk by one bit", 1, std::nextafter (phaseAt (20), 1.0f), increment, -1 },
        { "past the room left", 2, phaseAt (790), increment, -1 },
        { "another increment far along", 4, 0.5f, 1.0f / 300.0f, -1 },
        { "another increment just setting out", 5, 3.0f / 300.0f, 1.0f / 300.0f, -2 }, // found on the new walk
        { "the first increment is now off it", 3, phaseAt (516), increment, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto step = walk.find (c.lane, c.phase, c.increment, 16, HannWindow {});
        if (c.step == -1)
        {
            EXPECT_EQ (step, -1);
            continue;
        }
        if (c.step >= 0)
        {
            EXPECT_EQ (step, c.step);
        }
        ASSERT_GE (step, 0);
        float phase = c.phase;
        for (std::int32_t i = 0; i < 16; ++i, phase = phase + c.increment)
            EXPECT_EQ (bits (walk.windows()[step + i]), bits (hannWindow (Float8 {} + phase)[0])) << i;
    }

    WindowWalk unprepared;
    EXPECT_EQ (unprepared.find (0, 0.0f, increment, 16, HannWindow {}), -1);
}
