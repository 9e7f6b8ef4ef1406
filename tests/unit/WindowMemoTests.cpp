// The window memo: whatever it holds, a wanted lane gets exactly its phase's window.
#include "EngineStages.h"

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
