// The engine runs the tanh, sine and cosine eight lanes at a time, where registers
// are that wide the tanh sixteen at a time, and its sines and tanh a stretch of
// vectors at a time. Each lane takes the same steps as in the
// four-lane calls the exhaustive sweeps prove; what differs is which lanes share a
// call, and so which case a call takes. These sweep a sixteenth of all floats (every
// sixteenth pattern) in wider calls whose lanes come from all over the range, and
// expect the library's bits in every lane.
#include "ExactSinCos.h"
#include "ExactTanh.h"
#include "FloatBits.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace
{
float (*volatile libraryTanh) (float) = [] (float x) { return std::tanh (x); };
float (*volatile librarySin) (float) = [] (float x) { return std::sin (x); };
float (*volatile libraryCos) (float) = [] (float x) { return std::cos (x); };

using vorra::dsp::detail::Float8;
using vorra::dsp::detail::Float8x2;

/** Lane k of call i: with neighbours, the lanes-wide run of every sixteenth pattern
    that starts at call i's; otherwise call i's pattern moved k lanes' shares of the
    range on, so neighbours in a call are far apart (tiny, below one, large, NaN). */
template <typename Floats>
Floats callArguments (std::uint32_t i, bool neighbours)
{
    constexpr std::uint32_t lanes = sizeof (Floats) / sizeof (float);
    Floats in {};
    for (std::uint32_t lane = 0; lane < lanes; ++lane)
        in[lane] = floatFromBits (neighbours ? 16 * (lanes * i + lane) : 16 * i + lane * static_cast<std::uint32_t> (0x100000000ull / lanes));
    return in;
}
} // namespace

TEST (ExactMath, EightLanesMatchTheLibrary)
{
    std::uint64_t mismatches = 0;
    for (bool neighbours : { true, false })
    {
        for (std::uint32_t i = 0; i < (1u << 25); ++i)
        {
            const auto in = callArguments<Float8> (i, neighbours);
            const Float8 t = vorra::dsp::tanhExact (in), s = vorra::dsp::sinExact (in), c = vorra::dsp::cosExact (in);
            for (int lane = 0; lane < 8; ++lane)
            {
                const bool same = sameResult (libraryTanh (in[lane]), t[lane]) && sameResult (librarySin (in[lane]), s[lane])
                               && sameResult (libraryCos (in[lane]), c[lane]);
                if (! same && mismatches++ < 16)
                    ADD_FAILURE() << "0x" << std::hex << bitsOf (in[lane]);
            }
        }
    }
    EXPECT_EQ (mismatches, 0u);
}

TEST (ExactMath, SixteenLaneTanhMatchesTheLibrary)
{
    std::uint64_t mismatches = 0;
    for (bool neighbours : { true, false })
    {
        for (std::uint32_t i = 0; i < (1u << 24); ++i)
        {
            const auto in = callArguments<Float8x2> (i, neighbours);
            const Float8x2 t = vorra::dsp::tanhExact (in);
            for (int lane = 0; lane < 16; ++lane)
                if (! sameResult (libraryTanh (in[lane]), t[lane]) && mismatches++ < 16)
                    ADD_FAILURE() << "0x" << std::hex << bitsOf (in[lane]);
        }
    }
    EXPECT_EQ (mismatches, 0u);
}

/** Sweeps every sixteenth pattern through `stretchForm`, stretches of one vector to
    maxCount in turn, and counts the lanes that differ from `library`. */
template <typename Floats, size_t maxCount, typename StretchForm>
std::uint64_t stretchMismatches (StretchForm stretchForm, float (*library) (float))
{
    constexpr std::uint32_t lanes = sizeof (Floats) / sizeof (float);
    constexpr std::uint32_t calls = (1u << 28) / lanes;
    std::uint64_t mismatches = 0;
    std::array<Floats, maxCount> stretch;
    for (bool neighbours : { true, false })
    {
        std::uint32_t i = 0;
        for (size_t count = 1; i < calls; count = count % maxCount + 1)
        {
            const std::uint32_t first = i;
            for (size_t n = 0; n < count; ++n)
                stretch[n] = callArguments<Floats> (i++, neighbours);
            stretchForm (stretch.data(), count);
            for (size_t n = 0; n < count; ++n)
            {
                const auto in = callArguments<Floats> (first + static_cast<std::uint32_t> (n), neighbours);
                for (std::uint32_t lane = 0; lane < lanes; ++lane)
                    if (! sameResult (library (in[lane]), stretch[n][lane]) && mismatches++ < 16)
                        ADD_FAILURE() << "0x" << std::hex << bitsOf (in[lane]);
            }
        }
    }
    return mismatches;
}

TEST (ExactMath, StretchesMatchTheLibrary)
{
    // The engine takes its modulation's sines and its saturator's tanh a stretch at a
    // time, in two passes over the stretch (the tanh two samples to a vector where
    // registers hold sixteen lanes).
    EXPECT_EQ ((stretchMismatches<Float8, 16> (vorra::dsp::sinesExact<16, Float8>, librarySin)), 0u);
    EXPECT_EQ ((stretchMismatches<Float8, 16> (vorra::dsp::tanhsExact<16, 4, Float8>, libraryTanh)), 0u);
    EXPECT_EQ ((stretchMismatches<Float8x2, 8> (vorra::dsp::tanhsExact<8, 2, Float8x2>, libraryTanh)), 0u);
}
