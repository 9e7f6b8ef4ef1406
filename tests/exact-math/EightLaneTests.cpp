// The engine runs the tanh, sine and cosine eight lanes at a time. Each lane takes the
// same steps as in the four-lane calls the exhaustive sweeps prove; what differs is
// which lanes share a call, and so which case a call takes. This sweeps a sixteenth
// of all floats (every sixteenth pattern) in eight-lane calls whose lanes come from
// all over the range, and expects the library's bits in every lane.
#include "ExactSinCos.h"
#include "ExactTanh.h"
#include "FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
float (*volatile libraryTanh) (float) = [] (float x) { return std::tanh (x); };
float (*volatile librarySin) (float) = [] (float x) { return std::sin (x); };
float (*volatile libraryCos) (float) = [] (float x) { return std::cos (x); };

using vorra::dsp::detail::Float8;

/** Lane k of call i: call i's pattern moved k eighths of the range on, so neighbours
    in a call are far apart (tiny, below one, large, NaN) as often as close. */
Float8 callArguments (std::uint32_t i, bool neighbours)
{
    Float8 in;
    for (std::uint32_t lane = 0; lane < 8; ++lane)
        in[lane] = floatFromBits (neighbours ? 16 * (8 * i + lane) : 16 * i + lane * 0x20000000u);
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
            const Float8 in = callArguments (i, neighbours);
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
