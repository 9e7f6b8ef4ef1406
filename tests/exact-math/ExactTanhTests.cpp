#include "ExactTanh.h"
#include "FloatBits.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// Called through a volatile pointer, so the compiler can neither fold the library
// call nor replace it with its own expansion.
float (*volatile libraryTanh) (float) = [] (float x) { return std::tanh (x); };

/** Runs the four-lane tanh in the given number of calls on two threads, the lanes of
    call i holding the patterns laneBits (i, 0..3), and expects the library's result in
    each lane of checkedLanes (a bit per lane). */
template <typename LaneBits>
void expectLibraryBits (std::uint32_t calls, unsigned checkedLanes, LaneBits laneBits, std::uint64_t referenceChecksum)
{
    std::atomic<std::uint64_t> mismatches { 0 };
    std::vector<std::uint32_t> examples[2];
    ReferenceCheck checks[2];

    auto sweep = [&] (std::uint32_t half)
    {
        std::uint64_t found = 0;
        ReferenceCheck check; // the half's own until it ends (FloatBits.h)
        for (std::uint32_t i = half * (calls / 2); i < (half + 1) * (calls / 2); ++i)
        {
            std::array<float, 4> in;
            for (std::uint32_t lane = 0; lane < 4; ++lane)
                in[lane] = floatFromBits (laneBits (i, lane));

            const auto out = vorra::dsp::tanhExact (in);
            for (std::uint32_t lane = 0; lane < 4; ++lane)
            {
                if (((checkedLanes >> lane) & 1) != 0 && ! check.matches (libraryTanh, in[lane], out[lane]))
                {
                    if (examples[half].size() < 8)
                        examples[half].push_back (laneBits (i, lane));
                    ++found;
                }
            }
        }
        mismatches += found;
        checks[half] = check;
    };

    std::thread second (sweep, 1u);
    sweep (0u);
    second.join();

    for (const auto& list : examples)
        for (auto u : list)
            ADD_FAILURE() << "tanh of 0x" << std::hex << u << " (" << floatFromBits (u) << "): library 0x"
                          << bitsOf (libraryTanh (floatFromBits (u)));
    EXPECT_EQ (mismatches.load(), 0u);
    const auto checksum = combined (checks[0].checksum, checks[1].checksum);
    EXPECT_EQ (checksum, referenceChecksum) << std::hex << "checksum 0x" << checksum;
}
} // namespace

// Each test below meets every float bit pattern it names, each time in a different case.

// Neighbouring patterns share a call, so every |x| below ln2 / 4 goes through the case
// for all lanes near zero, and the rest below 1 through the case for all lanes below 1.
TEST (ExactMath, TanhMatchesTheLibraryForEveryFloatWithNeighbours)
{
    expectLibraryBits (1u << 30, 0b1111, [] (std::uint32_t i, std::uint32_t lane) { return 4 * i + lane; }, 0xb910d62e103590f4u);
}

// With 0.5 in every other lane, every x with |x| below 1 goes through the case for all
// lanes below 1, next to a lane that takes away ln 2: x and -x share a call.
TEST (ExactMath, TanhMatchesTheLibraryBelowOneNextToAHalf)
{
    expectLibraryBits (0x3f800000u, 0b0101, [] (std::uint32_t i, std::uint32_t lane)
                       { return lane % 2 != 0 ? 0x3f000000u : (lane == 0 ? i : i | 0x80000000u); }, 0x3b8a44d8a33e0f98u);
}

// Patterns a quarter of the range apart share a call: the second lane is always 2 or
// more (or an infinity or NaN), so every float goes through the general case, mixed
// with other signs, magnitudes, infinities and NaNs, as each lane takes its own branch.
TEST (ExactMath, TanhMatchesTheLibraryForEveryFloatAmongOthers)
{
    expectLibraryBits (1u << 30, 0b1111, [] (std::uint32_t i, std::uint32_t lane) { return i + (lane << 30); }, 0xd795f07f43a8c366u);
}
