#pragma once

#include "FloatVectors.h"

/*  The saturator's tanh, four or eight lines at once.

    The engine calls tanh eight times per stereo sample, and the library's tanhf (with
    the expm1f it calls) took more than half of processBlock: a call each, branches on
    the argument, and two divisions in a row. This is the same single-precision
    algorithm as glibc's tanhf (tanh from expm1 of 2|x|, expm1 by reduction with ln 2
    and a rational polynomial), with every operation rounded as there, but computed for
    four arguments in one vector (GCC and Clang vector extensions), every case formed
    and the right one selected per lane, so the four lines share each division. When
    all four |x| lie between 2^-55 and 1, as they nearly always do, only that case's
    steps are computed.

    It returns exactly glibc's bits for every one of the 2^32 floats (NaNs stay NaN),
    in either case, which tests/exact-math proves exhaustively: the sound does not
    change by a single bit. It relies on the product's -ffp-contract=off.

    One vector's tanh is a chain of some 130 cycles with two divisions in it, too long
    for the next vector's to overlap it. So it is written as four steps, which the
    saturator takes over a whole stretch of vectors, a pass per step (see inPasses). */

namespace vorra::dsp
{
namespace detail
{
    inline constexpr float ln2Hi = 6.9313812256e-01f; // 0x3f317180: k * ln2Hi is exact
    inline constexpr float ln2Lo = 9.0580006145e-06f; // 0x3717f7d1
    inline constexpr float invLn2 = 1.4426950216e+00f;
    inline constexpr float q1 = -3.3333335072e-02f;
    inline constexpr float q2 = 1.5873016091e-03f;
    inline constexpr float q3 = -7.9365076090e-05f;
    inline constexpr float q4 = 4.0082173099e-06f;
    inline constexpr float q5 = -2.0109921195e-07f;

    /** Which arguments expm1 must handle; the narrower, the fewer steps it forms. */
    enum class Range
    {
        nearZero, // -ln2 / 2 <= u <= 0: no reduction
        belowOne, // -2 < u <= 0
        any       // -2 < u <= 0 and 2 <= u < 44, the arguments tanh passes
    };

    /** y times 2^k, by adding k (already shifted to the exponent) to its exponent. */
    template <typename Floats, typename Bits>
    [[gnu::always_inline]] inline Floats withExponentStep (Floats y, Bits exponentStep) noexcept
    {
        return reinterpret<Floats> (reinterpret<Bits> (y) + exponentStep);
    }

    /*  expm1 (u) in three steps, so that a stretch of vectors can take each step in a
        pass of its own (see inPasses): the reduction, the rational polynomial up to its
        division, and the rest. */

    /** u = r + c + k ln 2, with k = 0 near zero and +-1 in a fixed band. */
    template <typename Floats>
    struct Expm1Reduced
    {
        Floats u, r, c;
        typename LaneTypes<Floats>::Int k;
    };

    template <Range range, typename Floats>
    [[gnu::always_inline]] inline Expm1Reduced<Floats> expm1Reduce (Floats u) noexcept
    {
        using Ints = typename LaneTypes<Floats>::Int;
        // At k = 0 the reduction leaves r = u and c = 0 exactly.
        Expm1Reduced<Floats> reduced { u, u, Floats {}, Ints {} };
        if constexpr (range != Range::nearZero)
        {
            // Magnitudes are compared as signed integers (they are never negative): the plain
            // x86-64 build has no unsigned vector comparison and would take such lanes one by one.
            const Ints hu = reinterpret<Ints> (u) & 0x7fffffff;
            const Ints positive = range == Range::any ? u > 0.0f : Ints {};
            const Floats half = positive ? Floats {} + 0.5f : Floats {} - 0.5f;
            const Ints rounded = __builtin_convertvector (invLn2 * u + half, Ints);
            const Ints one = positive ? Ints {} + 1 : Ints {} - 1;
            reduced.k = hu <= 0x3eb17218 ? Ints {} : (hu < 0x3f851592 ? one : rounded);

            const Floats t = __builtin_convertvector (reduced.k, Floats);
            const Floats hi = u - t * ln2Hi;
            const Floats lo = t * ln2Lo;
            reduced.r = hi - lo;
            reduced.c = (hi - reduced.r) - lo;
        }
        return reduced;
    }

    /** The polynomial's terms, up to its one division: e0 = hxs * (top / bottom). */
    template <typename Floats>
    struct Expm1Terms
    {
        Expm1Reduced<Floats> reduced;
        Floats hxs, top, bottom;
    };

    template <typename Floats>
    [[gnu::always_inline]] inline Expm1Terms<Floats> expm1Terms (Expm1Reduced<Floats> reduced) noexcept
    {
        const Floats r = reduced.r;
        const Floats hfx = 0.5f * r;
        const Floats hxs = r * hfx;
        const Floats r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
        const Floats t3 = 3.0f - r1 * hfx;
        return { reduced, hxs, r1 - t3, 6.0f - r * t3 };
    }

    template <Range range, typename Floats>
    [[gnu::always_inline]] inline Floats expm1Finish (Expm1Terms<Floats> terms) noexcept
    {
        using Ints = typename LaneTypes<Floats>::Int;
        using Bits = typename LaneTypes<Floats>::Bits;
        const Floats u = terms.reduced.u, r = terms.reduced.r, c = terms.reduced.c, hxs = terms.hxs;
        const Ints k = terms.reduced.k;
        const Floats e0 = hxs * (terms.top / terms.bottom);

        Floats result = r - (r * e0 - hxs); // k = 0
        if constexpr (range != Range::nearZero)
        {
            Floats e = r * (e0 - c) - c;
            e -= hxs;

            // 2^k is applied by adding k to the exponent; 2^-k is built the same way.
            const Bits exponentStep = reinterpret<Bits> (k) << 23;

            const Floats atMinusOne = 0.5f * (r - e) - 0.5f;
            const Floats farOut = withExponentStep (1.0f - (e - r), exponentStep) - 1.0f;

            Floats other = farOut;
            if constexpr (range == Range::any)
            {
                const Floats twoToMinusK = reinterpret<Floats> ((0x7fu << 23) - exponentStep);
                const Floats moderate = withExponentStep ((1.0f - twoToMinusK) - (e - r), exponentStep);
                const Floats large = withExponentStep ((r - (e + twoToMinusK)) + 1.0f, exponentStep);
                other = k < 23 ? moderate : large;
                other = ((k <= -2) | (k > 56)) ? farOut : other;
            }
            other = k == -1 ? atMinusOne : other;
            result = k == 0 ? result : other;
        }
        const Ints hu = reinterpret<Ints> (u) & 0x7fffffff;
        return hu < 0x33000000 ? u : result; // |u| < 2^-25: u itself
    }

    /*  tanh in four steps: the case and expm1's reduction, its terms, the rest of expm1,
        and tanh from it. The case is settled for a whole vector. The steps are function
        objects, for inPasses (see there). */

    /** From 1 up, tanh |x| = 1 - 2 / (expm1 (2|x|) + 2): the general case, taken when any
        lane is there. Otherwise, the saturator's usual case, every |x| below 1 (mostly
        below ln2 / 4), where tanh |x| = -expm1 (-2|x|) / (expm1 (-2|x|) + 2). */
    template <typename Floats>
    struct TanhReduced
    {
        Expm1Reduced<Floats> reduced;
        Range range;
    };

    struct ReduceTanh
    {
        template <typename Floats>
        [[gnu::always_inline]] TanhReduced<Floats> operator() (Floats x) const noexcept
        {
            using Ints = typename LaneTypes<Floats>::Int;
            const Ints ix = reinterpret<Ints> (x) & 0x7fffffff; // compared as signed, as in expm1
            const Floats ax = reinterpret<Floats> (ix);
            const Ints atLeastOne = ix >= 0x3f800000;

            if (! allLanes (~atLeastOne))
                return { expm1Reduce<Range::any> (atLeastOne ? 2.0f * ax : -2.0f * ax), Range::any };
            const Floats u = -2.0f * ax;
            if (allLanes ((reinterpret<Ints> (u) & 0x7fffffff) <= 0x3eb17218))
                return { expm1Reduce<Range::nearZero> (u), Range::nearZero };
            return { expm1Reduce<Range::belowOne> (u), Range::belowOne };
        }
    };

    template <typename Floats>
    struct TanhTerms
    {
        Expm1Terms<Floats> terms;
        Range range;
    };

    struct TanhTermsOf
    {
        template <typename Floats>
        [[gnu::always_inline]] TanhTerms<Floats> operator() (Floats, TanhReduced<Floats> reduced) const noexcept
        {
            return { expm1Terms (reduced.reduced), reduced.range };
        }
    };

    template <typename Floats>
    struct TanhExpm1
    {
        Floats t;
        Range range;
    };

    struct TanhExpm1Of
    {
        template <typename Floats>
        [[gnu::always_inline]] TanhExpm1<Floats> operator() (Floats, TanhTerms<Floats> terms) const noexcept
        {
            switch (terms.range)
            {
                case Range::nearZero: return { expm1Finish<Range::nearZero> (terms.terms), terms.range };
                case Range::belowOne: return { expm1Finish<Range::belowOne> (terms.terms), terms.range };
                case Range::any: break;
            }
            return { expm1Finish<Range::any> (terms.terms), terms.range };
        }
    };

    struct WholeTanhExpm1
    {
        template <typename Floats>
        [[gnu::always_inline]] TanhExpm1<Floats> operator() (Floats x) const noexcept
        {
            return TanhExpm1Of {} (x, TanhTermsOf {} (x, ReduceTanh {} (x)));
        }
    };

    struct FinishTanh
    {
        template <typename Floats>
        [[gnu::always_inline]] Floats operator() (Floats x, TanhExpm1<Floats> expm1) const noexcept
        {
            using Ints = typename LaneTypes<Floats>::Int;
            using Bits = typename LaneTypes<Floats>::Bits;
            const Ints ix = reinterpret<Ints> (x) & 0x7fffffff;
            const Floats t = expm1.t;

            Floats z;
            if (expm1.range == Range::any)
            {
                const Ints atLeastOne = ix >= 0x3f800000;
                const Floats q = (atLeastOne ? Floats {} + 2.0f : -t) / (t + 2.0f);
                z = atLeastOne ? 1.0f - q : q;
                z = ix >= 0x41b00000 ? Floats {} + 1.0f : z; // |x| >= 22 (and infinities): 1
                z = ix > 0x7f800000 ? x : z;                 // NaN (the sign is set below)
            }
            else
            {
                z = -t / (t + 2.0f);
            }
            z = reinterpret<Floats> (reinterpret<Bits> (z) | (reinterpret<Bits> (x) & 0x80000000u));
            const Ints tiny = ix < 0x24000000; // |x| < 2^-55, zeros included: x (1 + x)
            return tiny ? x * (1.0f + x) : z;
        }
    };
} // namespace detail

/** tanh of each lane (four, eight or sixteen), bit for bit as glibc's tanhf (x). Every
    case is exact for every argument it is used for, so how the lanes are grouped into
    calls never changes a result. */
template <typename Floats>
[[gnu::always_inline]] inline Floats tanhExact (Floats x) noexcept
{
    using namespace detail;
    return FinishTanh {} (x, WholeTanhExpm1 {} (x));
}

/** tanhExact of each of `count` vectors (at most maxCount), in place, a pass per step
    (see inPasses): the four steps each in a pass of their own, or in two, expm1 whole
    and then tanh from it. Which is faster depends on how many lanes a register holds. */
template <size_t maxCount, int passes, typename Floats>
[[gnu::always_inline]] inline void tanhsExact (Floats* x, size_t count) noexcept
{
    using namespace detail;
    static_assert (passes == 2 || passes == 4);
    if constexpr (passes == 4)
        inPasses<maxCount, ReduceTanh, TanhTermsOf, TanhExpm1Of, FinishTanh> (x, count);
    else
        inPasses<maxCount, WholeTanhExpm1, FinishTanh> (x, count);
}

/** tanh of four arguments, each bit for bit as glibc's tanhf (x). */
inline std::array<float, 4> tanhExact (const std::array<float, 4>& in) noexcept
{
    using detail::Float4;
    return detail::reinterpret<std::array<float, 4>> (tanhExact (detail::reinterpret<Float4> (in)));
}
} // namespace vorra::dsp
