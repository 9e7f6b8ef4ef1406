#include "ExactExp.h"
#include "FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// Called through a volatile pointer, so the compiler can neither fold the library
// call nor replace it with its own expansion.
float (*volatile libraryExp) (float) = [] (float x) { return std::exp (x); };

/** The checksum of expExact over every float, in pattern order, as glibc's expf gives
    it on x86-64 Linux. If a change to expExact is meant to change its bits, it is not
    the library's expf any more: mend the change instead. */
constexpr std::uint64_t glibcExpChecksum = 0x03fd90a1b539a583;
} // namespace

// Every float: against the library where it is the reference, and against the checksum
// of the reference's results everywhere.
TEST (ExactMath, ExpMatchesTheReferenceForEveryFloat)
{
    std::vector<std::uint32_t> mismatches[2];
    ResultChecksum checksums[2];

    auto sweep = [&] (std::uint32_t half)
    {
        const std::uint64_t first = std::uint64_t { half } << 31, end = first + (std::uint64_t { 1 } << 31);
        ResultChecksum checksum; // the half's own until it ends (FloatBits.h)
        for (std::uint64_t u = first; u < end; ++u)
        {
            const float x = floatFromBits (static_cast<std::uint32_t> (u));
            const float y = vorra::dsp::expExact (x);
            checksum.add (y);
            if (libraryIsTheReference && ! sameResult (libraryExp (x), y) && mismatches[half].size() < 16)
                mismatches[half].push_back (static_cast<std::uint32_t> (u));
        }
        checksums[half] = checksum;
    };
    std::thread second (sweep, 1u);
    sweep (0u);
    second.join();

    for (const auto& list : mismatches)
        for (auto u : list)
            ADD_FAILURE() << "exp of 0x" << std::hex << u << " (" << floatFromBits (u) << "): library 0x"
                          << bitsOf (libraryExp (floatFromBits (u))) << ", ours 0x" << bitsOf (vorra::dsp::expExact (floatFromBits (u)));
    EXPECT_EQ (combined (checksums[0], checksums[1]), glibcExpChecksum) << std::hex << "checksum 0x" << combined (checksums[0], checksums[1]);
}
