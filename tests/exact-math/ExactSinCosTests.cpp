#include "ExactSinCos.h"
#include "FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// Called through volatile pointers, so the compiler can neither fold the library
// calls nor replace them with its own expansion.
float (*volatile librarySin) (float) = [] (float x) { return std::sin (x); };
float (*volatile libraryCos) (float) = [] (float x) { return std::cos (x); };

using vorra::dsp::detail::Float4;

/** Runs every one of the 2^32 float patterns through the four-lane sinExact and
    cosExact on two threads, neighbouring patterns sharing a call, and expects the
    library's bits for each. */
void expectLibraryBitsForEveryFloat()
{
    constexpr std::uint64_t calls = std::uint64_t { 1 } << 30;
    std::vector<std::uint32_t> mismatches[2];
    ReferenceCheck checks[2];

    auto sweep = [&] (std::uint64_t half)
    {
        auto& found = mismatches[half];
        ReferenceCheck check; // the half's own until it ends (FloatBits.h)
        for (std::uint64_t i = half * (calls / 2); i < (half + 1) * (calls / 2); ++i)
        {
            Float4 in;
            for (int lane = 0; lane < 4; ++lane)
                in[lane] = floatFromBits (static_cast<std::uint32_t> (4 * i + static_cast<std::uint64_t> (lane)));

            const Float4 sines = vorra::dsp::sinExact (in), cosines = vorra::dsp::cosExact (in);
            for (int lane = 0; lane < 4; ++lane)
                if (! check.matches (librarySin, in[lane], sines[lane], sinCosOfTheLibrary (in[lane]))
                    || ! check.matches (libraryCos, in[lane], cosines[lane], sinCosOfTheLibrary (in[lane])))
                    found.push_back (bitsOf (in[lane]));
        }
        checks[half] = check;
    };

    std::thread second (sweep, 1u);
    sweep (0u);
    second.join();

    size_t shown = 0;
    for (const auto& list : mismatches)
        for (auto u : list)
            if (shown++ < 16)
                ADD_FAILURE() << "0x" << std::hex << u << " (" << floatFromBits (u) << "): library sin 0x"
                              << bitsOf (librarySin (floatFromBits (u))) << ", cos 0x" << bitsOf (libraryCos (floatFromBits (u)));
    EXPECT_EQ (mismatches[0].size() + mismatches[1].size(), 0u);
    const auto checksum = combined (checks[0].checksum, checks[1].checksum);
    EXPECT_EQ (checksum, 0x273675ab3fac9710u) << std::hex << "checksum 0x" << checksum;
}

} // namespace

// Lanes the library must compute (16 and beyond, infinities, NaNs) among ordinary ones.
TEST (ExactMath, SinCosMixLibraryLanesWithVectorLanes)
{
    if (! libraryIsTheReference)
        GTEST_SKIP() << "lanes of 16 and beyond are the local library's own";
    // 17.278738 and 23.558031 are among the arguments where the library's two builds disagree.
    const std::vector<float> args { 1.0f, 200.0f, -3.0f, INFINITY, std::nanf (""), 0x1p-20f, -0.0f, 15.999999f, 16.0f,
                                    -17.278738f, 23.558031f, -1.0e30f, 6.2831855f, 0.7853982f, 2.5f };
    std::vector<float> sines (args.size()), cosines (args.size());
    for (size_t i = 0; i < args.size(); i += 4)
    {
        Float4 in {};
        for (size_t lane = 0; lane < 4 && i + lane < args.size(); ++lane)
            in[lane] = args[i + lane];
        const Float4 s = vorra::dsp::sinExact (in), c = vorra::dsp::cosExact (in);
        for (size_t lane = 0; lane < 4 && i + lane < args.size(); ++lane)
            sines[i + lane] = s[lane], cosines[i + lane] = c[lane];
    }
    for (size_t i = 0; i < args.size(); ++i)
    {
        EXPECT_TRUE (sameResult (librarySin (args[i]), sines[i])) << "sin " << args[i];
        EXPECT_TRUE (sameResult (libraryCos (args[i]), cosines[i])) << "cos " << args[i];
    }
}

// Every float, against whichever build the library bound; ctest runs this once more
// with the tunables that make it bind the plain build where the FMA one would run.
TEST (ExactMath, SinCosMatchTheLibraryForEveryFloat)
{
    expectLibraryBitsForEveryFloat();
}
