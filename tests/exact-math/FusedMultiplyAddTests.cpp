// The grains' length is a fused multiply-add of scatter, which the engine rounds once
// from double arithmetic alone (fusedMultiplyAdd) so that every platform's builds agree,
// with or without an FMA instruction. Here against the C library's fmaf, correctly
// rounded on this platform: every scatter value the parameter can take (every float in
// [0, 1]) in the grain length's own multiply-add, and random triples of all magnitudes,
// many of them sums that round near a tie.
#include "ScatterStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace
{
float (*volatile libraryFma) (float, float, float) = [] (float a, float b, float c) { return std::fma (a, b, c); };

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

TEST (ExactMath, FusedMultiplyAddRoundsOnceForEveryScatterValue)
{
    using namespace vorra::plugins::kelm;
    std::uint64_t wrong = 0;
    for (float amount = 0.0f; amount <= 1.0f; amount = std::nextafter (amount, 2.0f))
        wrong += sameBits (fusedMultiplyAdd (grainSecondsPerScatter, amount, shortestGrainSeconds),
                           libraryFma (grainSecondsPerScatter, amount, shortestGrainSeconds)) ? 0u : 1u;
    EXPECT_EQ (wrong, 0u);
}

TEST (ExactMath, FusedMultiplyAddRoundsOnceForRandomTriples)
{
    std::mt19937 rng (20261215);
    std::uniform_int_distribution<int> exponent (-40, 40);
    std::uniform_real_distribution<float> mantissa (1.0f, 2.0f);
    const auto draw = [&] { return std::ldexp (mantissa (rng), exponent (rng)) * (rng() & 1u ? 1.0f : -1.0f); };
    std::uint64_t wrong = 0;
    for (int i = 0; i < 20'000'000; ++i)
    {
        const float a = draw(), b = draw();
        // Half the addends cancel most of the product, so the sum rounds near a tie.
        const float c = i % 2 == 0 ? draw() : -static_cast<float> (static_cast<double> (a) * b) * (1.0f + std::ldexp (draw(), -30));
        wrong += sameBits (vorra::plugins::kelm::fusedMultiplyAdd (a, b, c), libraryFma (a, b, c)) ? 0u : 1u;
    }
    EXPECT_EQ (wrong, 0u);
}
