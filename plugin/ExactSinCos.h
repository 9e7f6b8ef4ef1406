#pragma once

#include "FloatVectors.h"

#include <cmath>

/*  Sines and cosines four or eight at once, with the C library's exact bits.

    glibc's sinf and cosf reduce the argument by pi/2 in double precision and evaluate
    a short polynomial, also in double, then round once to float. The library holds
    two builds of that source and binds one at load time by CPU: a plain one and one
    for AVX2 and FMA, where six of the steps, the reduction among them, are fused
    multiply-adds. The two round differently for a few arguments, the smallest near
    11 pi / 2 (about 17.28, where the reduction cancels most); below 16 they agree.

    So below 16 (which holds every argument the engine passes, 2 pi times a phase in
    [0, 1)) these take the plain build's steps, each rounded as there, a vector of
    lanes at a time, and give the library's bits whichever build it bound. Other lanes (16 and
    beyond, infinities, NaNs) are handed to the library itself. tests/exact-math proves
    every float against the library under each of its two builds.

    Everything here relies on the product's -ffp-contract=off. The engine takes its
    modulation sines from here, a stretch of samples at a time (see docs/performance.md). */

namespace vorra::dsp
{
namespace detail
{
    // The library's own functions, for the lanes left to it.
    inline float librarySin (float x) noexcept { return std::sin (x); }
    inline float libraryCos (float x) noexcept { return std::cos (x); }

    /** An argument y reduced to n pi/2 + r, with |r| <= pi/4, as the library reduces it. */
    template <typename Floats>
    struct Reduced
    {
        typename LaneTypes<Floats>::Double r;
        typename LaneTypes<Floats>::Int n;
    };

    /** Lanes of y the steps below cannot take (16 and beyond, infinities, NaNs). */
    template <typename Floats>
    [[gnu::always_inline]] inline typename LaneTypes<Floats>::Int beyond16 (Floats y) noexcept
    {
        using Ints = typename LaneTypes<Floats>::Int;
        // Compared as signed integers: never negative, and the plain x86-64 build has no
        // unsigned vector comparison.
        return (reinterpret<Ints> (y) & 0x7fffffff) >= 0x41800000;
    }

    /** The reduction, for each lane below 16 (other lanes reduce 0). */
    struct ReduceBelow16
    {
        template <typename Floats>
        [[gnu::always_inline]] Reduced<Floats> operator() (Floats y) const noexcept
        {
            using Ints = typename LaneTypes<Floats>::Int;
            using Doubles = typename LaneTypes<Floats>::Double;

            // Two over pi scaled by 2^24, so that truncating x times it leaves the quadrant
            // in bits 24 and up with its rounding bit below; and pi over two.
            constexpr double quadrantsPerRadianScaled = 0x1.45f306dc9c883p+23;
            constexpr double halfPi = 0x1.921fb54442d18p0;

            // Below 0.75 the library skips the reduction; n is 0 there and x - 0 * pi/2 is x,
            // so one formula serves. (Lanes left to the library are zeroed here to keep their
            // conversions in range.)
            const Doubles x = __builtin_convertvector (beyond16 (y) ? Floats {} : y, Doubles);
            const Ints scaled = __builtin_convertvector (x * quadrantsPerRadianScaled, Ints); // truncates, as the library's cast
            Reduced<Floats> reduced;
            reduced.n = (scaled + 0x800000) >> 24;
            reduced.r = x - __builtin_convertvector (reduced.n, Doubles) * halfPi;
            return reduced;
        }
    };

    /** sin y (or cos y) for each lane below 16, from its reduction; other lanes' results
        are not meaningful. */
    template <bool cosine, typename Floats>
    [[gnu::always_inline]] inline Floats sinOrCosOfReduced (Floats y, Reduced<Floats> reduced) noexcept
    {
        using Ints = typename LaneTypes<Floats>::Int;
        using Bits = typename LaneTypes<Floats>::Bits;
        using Doubles = typename LaneTypes<Floats>::Double;
        using Longs = typename LaneTypes<Floats>::Long;

        // On [-pi/4, pi/4]: cos r ~ c0 + c1 r^2 + ... + c4 r^8, sin r ~ r + s1 r^3 + s2 r^5 + s3 r^7.
        constexpr double c0 = 1.0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5,
                         c3 = -0x1.6c087e89a359dp-10, c4 = 0x1.99343027bf8c3p-16;
        constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;

        const Doubles r = reduced.r;
        const Doubles r2 = r * r;

        // sin r. The library gives r the quadrant's sign first; the polynomial is odd and
        // every step rounds symmetrically, so negating its result instead is the same.
        const Doubles r3 = r * r2;
        const Doubles sine = (r + r3 * s1) + (r3 * r2) * (s2 + r2 * s3);

        // cos r
        const Doubles r4 = r2 * r2;
        const Doubles cosine_ = ((c0 + r2 * c1) + r4 * c2) + (r4 * r2) * (c3 + r2 * c4);

        // sin y is sin r, cos r, -sin r, -cos r in quadrants 0..3; cos y is a quadrant on.
        const Ints quadrant = cosine ? reduced.n + 1 : reduced.n;
        const Longs odd = __builtin_convertvector ((quadrant & 1) != 0, Longs);
        const Floats value = __builtin_convertvector (selectLanes (odd, cosine_, sine), Floats);
        const Bits sign = reinterpret<Bits> ((quadrant & 2) != 0) & 0x80000000u;
        const Floats result = reinterpret<Floats> (reinterpret<Bits> (value) ^ sign);

        // Below 2^-12 the library returns y itself for the sine and 1 for the cosine.
        const Ints tiny = (reinterpret<Ints> (y) & 0x7fffffff) < 0x39800000;
        return tiny ? (cosine ? Floats {} + 1.0f : y) : result;
    }

    /** The lanes of `result` the steps above cannot take, from the library itself. */
    template <bool cosine, typename Floats>
    [[gnu::always_inline]] inline Floats withLibraryBeyond16 (Floats y, Floats result) noexcept
    {
        const auto needLibrary = beyond16 (y);
        if (! allLanes (~needLibrary))
            for (size_t k = 0; k < sizeof (Floats) / sizeof (float); ++k)
                if (needLibrary[k] != 0)
                    result[k] = cosine ? libraryCos (y[k]) : librarySin (y[k]);
        return result;
    }

    /** sin y (or cos y) in every lane, from its reduction. */
    template <bool cosine>
    struct SinOrCosOfReduced
    {
        template <typename Floats>
        [[gnu::always_inline]] Floats operator() (Floats y, Reduced<Floats> reduced) const noexcept
        {
            return withLibraryBeyond16<cosine> (y, sinOrCosOfReduced<cosine> (y, reduced));
        }
    };

    template <bool cosine, typename Floats>
    [[gnu::always_inline]] inline Floats sinOrCos (Floats y) noexcept
    {
        return SinOrCosOfReduced<cosine> {} (y, ReduceBelow16 {} (y));
    }
} // namespace detail

/** sinf and cosf of four or eight arguments, each bit for bit as the library's. */
template <typename Floats>
[[gnu::always_inline]] inline Floats sinExact (Floats y) noexcept { return detail::sinOrCos<false> (y); }
template <typename Floats>
[[gnu::always_inline]] inline Floats cosExact (Floats y) noexcept { return detail::sinOrCos<true> (y); }

/** sinExact of each of `count` vectors (at most maxCount), in place: all the reductions,
    then all the polynomials (see inPasses). */
template <size_t maxCount, typename Floats>
[[gnu::always_inline]] inline void sinesExact (Floats* y, size_t count) noexcept
{
    detail::inPasses<maxCount, detail::ReduceBelow16, detail::SinOrCosOfReduced<false>> (y, count);
}
} // namespace vorra::dsp
