// The engine runs the tanh, sine and cosine eight lanes at a time, where registers
// are that wide the tanh sixteen at a time, and its sines and tanh a stretch of
// vectors at a time. Each lane takes the same steps as in the
// four-lane calls the exhaustive sweeps prove; what differs is which lanes share a
// call, and so which case a call takes. These sweep a sixteenth of all floats (every
// sixteenth pattern) in wider calls whose lanes come from all over the range, and
// expect the reference's bits in every lane (FloatBits.h).
#include "ExactSinCos.h"
#include "ExactTanh.h"
#include "FloatBits.h"
#include "SampleLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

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
    ReferenceCheck check;
    for (bool neighbours : { true, false })
    {
        for (std::uint32_t i = 0; i < (1u << 25); ++i)
        {
            const auto in = callArguments<Float8> (i, neighbours);
            const Float8 t = vorra::dsp::tanhExact (in), s = vorra::dsp::sinExact (in), c = vorra::dsp::cosExact (in);
            for (int lane = 0; lane < 8; ++lane)
            {
                const bool local = sinCosOfTheLibrary (in[lane]);
                const bool same = check.matches (libraryTanh, in[lane], t[lane]) & check.matches (librarySin, in[lane], s[lane], local)
                                & check.matches (libraryCos, in[lane], c[lane], local);
                if (! same && mismatches++ < 16)
                    ADD_FAILURE() << "0x" << std::hex << bitsOf (in[lane]);
            }
        }
    }
    EXPECT_EQ (mismatches, 0u);
    EXPECT_EQ (check.checksum.value, 0xbd8566bd315af4f1u) << std::hex << "checksum 0x" << check.checksum.value;
}

TEST (ExactMath, SixteenLaneTanhMatchesTheLibrary)
{
    std::uint64_t mismatches = 0;
    ReferenceCheck check;
    for (bool neighbours : { true, false })
    {
        for (std::uint32_t i = 0; i < (1u << 24); ++i)
        {
            const auto in = callArguments<Float8x2> (i, neighbours);
            const Float8x2 t = vorra::dsp::tanhExact (in);
            for (int lane = 0; lane < 16; ++lane)
                if (! check.matches (libraryTanh, in[lane], t[lane]) && mismatches++ < 16)
                    ADD_FAILURE() << "0x" << std::hex << bitsOf (in[lane]);
        }
    }
    EXPECT_EQ (mismatches, 0u);
    EXPECT_EQ (check.checksum.value, 0x537248c51f857d15u) << std::hex << "checksum 0x" << check.checksum.value;
}

/** Sweeps every sixteenth pattern through `stretchForm`, stretches of one vector to
    maxCount in turn, counts the lanes that differ from `library` and expects the
    results' checksum. */
template <typename Floats, size_t maxCount, typename StretchForm>
std::uint64_t stretchMismatches (StretchForm stretchForm, float (*library) (float), bool sines, std::uint64_t referenceChecksum)
{
    ReferenceCheck check;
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
                    if (! check.matches (library, in[lane], stretch[n][lane], sines && sinCosOfTheLibrary (in[lane])) && mismatches++ < 16)
                        ADD_FAILURE() << "0x" << std::hex << bitsOf (in[lane]);
            }
        }
    }
    EXPECT_EQ (check.checksum.value, referenceChecksum) << std::hex << "checksum 0x" << check.checksum.value;
    return mismatches;
}

/** The three stretch forms the engine uses, each swept. Always inlined into the
    functions below, so that each sweeps the forms as one build of the sample loop
    compiles them: for its instruction set. */
struct StretchMismatches
{
    std::uint64_t sines, tanhs, tanhPairs;
};

[[gnu::always_inline]] inline StretchMismatches sweepStretchForms()
{
    // The engine takes its modulation's sines and its saturator's tanh a stretch at a
    // time, a pass per step over the stretch (the tanh two samples to a vector where
    // registers hold sixteen lanes). Function objects, not pointers, so that each form
    // is inlined into the build that sweeps it.
    return { stretchMismatches<Float8, 16> ([] (Float8* y, size_t n) { vorra::dsp::sinesExact<16> (y, n); }, librarySin, true, 0x461b65a697bc9675u),
             stretchMismatches<Float8, 16> ([] (Float8* y, size_t n) { vorra::dsp::tanhsExact<16, 4> (y, n); }, libraryTanh, false, 0xe59c63d7e88b6bd5u),
             stretchMismatches<Float8x2, 8> ([] (Float8x2* y, size_t n) { vorra::dsp::tanhsExact<8, 2> (y, n); }, libraryTanh, false, 0x537248c51f857d15u) };
}

[[gnu::flatten]] StretchMismatches sweepStretchFormsPlain() { return sweepStretchForms(); }
#if VORRA_X86_64_BUILDS
[[gnu::flatten, gnu::target ("avx2")]] StretchMismatches sweepStretchFormsAvx2() { return sweepStretchForms(); }
[[gnu::flatten, gnu::target ("avx512f,avx512vl,avx512dq,avx512bw")]] StretchMismatches sweepStretchFormsAvx512()
{
    return sweepStretchForms();
}
#endif

TEST (ExactMath, StretchesMatchTheReferenceInEveryBuild)
{
    using vorra::plugins::kelm::InstructionSet;
    std::vector<std::pair<InstructionSet, StretchMismatches (*)()>> builds { { InstructionSet::baseline, sweepStretchFormsPlain } };
#if VORRA_X86_64_BUILDS
    builds.push_back ({ InstructionSet::avx2, sweepStretchFormsAvx2 });
    builds.push_back ({ InstructionSet::avx512, sweepStretchFormsAvx512 });
#endif
    // The builds share nothing, so each sweeps on a thread of its own.
    std::vector<std::thread> sweeps;
    for (const auto& [build, sweep] : builds)
    {
        if (! vorra::plugins::kelm::canRun (build))
            continue;
        sweeps.emplace_back ([build = build, sweep = sweep]
        {
            SCOPED_TRACE (vorra::plugins::kelm::buildName (build));
            const auto found = sweep();
            EXPECT_EQ (found.sines, 0u);
            EXPECT_EQ (found.tanhs, 0u);
            EXPECT_EQ (found.tanhPairs, 0u);
        });
    }
    for (auto& sweep : sweeps)
        sweep.join();
}
