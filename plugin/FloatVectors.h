#pragma once

#include <array>
#include <cstdint>
#include <cstring>

/*  Small fixed-width vectors (GCC and Clang vector extensions) for the exact inline
    math: arithmetic on them rounds lane by lane exactly as on single values.

    Every function that takes, returns or carries these vectors by value is always
    inlined. The sample loop is built for several instruction sets, and an eight-lane
    vector handed between an AVX build and an out-of-line plain copy of a function is
    passed in a register on one side and in memory on the other. So is every helper
    the stages call, so that the rule can be checked by machine: tests/inlining fails
    on any call out of the loop's builds but to the library, the random generator and
    the sanitizers' hooks, in the Release and the sanitizer build alike. */

namespace vorra::dsp::detail
{
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Bits4 = std::uint32_t __attribute__ ((vector_size (16)));
using Double4 = double __attribute__ ((vector_size (32)));
using Long4 = std::int64_t __attribute__ ((vector_size (32)));

// Eight lanes: both sides' four lines at once.
using Float8 = float __attribute__ ((vector_size (32)));
using Int8 = std::int32_t __attribute__ ((vector_size (32)));
using Bits8 = std::uint32_t __attribute__ ((vector_size (32)));
using Double8 = double __attribute__ ((vector_size (64)));
using Long8 = std::int64_t __attribute__ ((vector_size (64)));

// Sixteen lanes: two samples of the eight lines, where registers are that wide.
using Float8x2 = float __attribute__ ((vector_size (64)));
using Int8x2 = std::int32_t __attribute__ ((vector_size (64)));
using Bits8x2 = std::uint32_t __attribute__ ((vector_size (64)));

/** The lane types that go with a float vector: its comparisons' integers, its bit
    patterns, and its lanes widened to double. */
template <typename FloatVector>
struct LaneTypes;

template <>
struct LaneTypes<Float4>
{
    using Int = Int4;
    using Bits = Bits4;
    using Double = Double4;
    using Long = Long4;
};

template <>
struct LaneTypes<Float8>
{
    using Int = Int8;
    using Bits = Bits8;
    using Double = Double8;
    using Long = Long8;
};

template <>
struct LaneTypes<Float8x2>
{
    using Int = Int8x2;
    using Bits = Bits8x2;
};

template <typename To, typename From>
[[gnu::always_inline]] inline To reinterpret (From v) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &v, sizeof to);
    return to;
}

/** mask ? ifSet : ifClear, lane by lane, for a comparison's mask (each lane all ones or
    all zeros), as bit operations. GCC splits a conditional on vectors wider than the
    machine's registers (eight double lanes without AVX-512) into single lanes, but bit
    operations into whole registers. */
template <typename Mask, typename Vector>
[[gnu::always_inline]] inline Vector selectLanes (Mask mask, Vector ifSet, Vector ifClear) noexcept
{
    return reinterpret<Vector> ((reinterpret<Mask> (ifSet) & mask) | (reinterpret<Mask> (ifClear) & ~mask));
}

/** Eight rows of eight lanes turned into eight columns: columns[k] holds lane k of
    each row, in row order. Pairs, then quads, then halves are swapped
    across rows, 24 shuffles in all, rather than 64 lanes taken out one by one. */
[[gnu::always_inline]] inline std::array<Float8, 8> transpose (const Float8* rows) noexcept
{
    std::array<Float8, 8> t, q, columns;
    for (size_t k = 0; k < 8; k += 2)
    {
        t[k] = __builtin_shufflevector (rows[k], rows[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector (rows[k], rows[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (size_t k = 0; k < 8; k += 4)
        for (size_t j = 0; j < 2; ++j)
        {
            q[k + 2 * j] = __builtin_shufflevector (t[k + j], t[k + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            q[k + 2 * j + 1] = __builtin_shufflevector (t[k + j], t[k + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (size_t k = 0; k < 4; ++k)
    {
        columns[k] = __builtin_shufflevector (q[k], q[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        columns[k + 4] = __builtin_shufflevector (q[k], q[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
    return columns;
}

/** Whether every lane of a comparison's result (four or eight 32-bit lanes) is true.
    Eight lanes are first ANDed down to four within the vector, and the four are read
    as two 64-bit words: a build without wide registers then stores the mask whole and
    reads it back in halves, which the processor forwards, instead of storing it lane by
    lane and reading words that straddle two stores, which it cannot. */
template <typename IntVector>
[[gnu::always_inline]] inline bool allLanes (IntVector mask) noexcept
{
    static_assert (sizeof (mask[0]) == 4);
    if constexpr (sizeof (IntVector) == 64)
    {
        return allLanes (__builtin_shufflevector (mask, mask, 0, 1, 2, 3, 4, 5, 6, 7)
                         & __builtin_shufflevector (mask, mask, 8, 9, 10, 11, 12, 13, 14, 15));
    }
    else if constexpr (sizeof (IntVector) == 32)
    {
        return allLanes (__builtin_shufflevector (mask, mask, 0, 1, 2, 3) & __builtin_shufflevector (mask, mask, 4, 5, 6, 7));
    }
    else
    {
        static_assert (sizeof (IntVector) == 16);
        const auto words = reinterpret<std::array<std::uint64_t, 2>> (mask);
        return (words[0] & words[1]) == ~std::uint64_t {};
    }
}

/** inPasses' passes after the first: each Step {} (x, what the step before gave). */
template <size_t maxCount, typename Step, typename... Later, typename Floats, typename Given>
[[gnu::always_inline]] inline void laterPasses (Floats* x, const Given* given, size_t count) noexcept
{
    if constexpr (sizeof...(Later) == 0)
    {
        for (size_t i = 0; i < count; ++i)
            x[i] = Step {} (x[i], given[i]);
    }
    else
    {
        std::array<decltype (Step {} (Floats {}, Given {})), maxCount> next;
        for (size_t i = 0; i < count; ++i)
            next[i] = Step {} (x[i], given[i]);
        laterPasses<maxCount, Later...> (x, next.data(), count);
    }
}

/** Each of `count` vectors (at most maxCount) in place through a chain of steps, a pass
    over all of them per step: First {} (x), then each Later {} (x, what the step before
    gave), the last giving the result. One vector's whole chain of steps can hold more
    steps than the processor keeps waiting, and then, taken one vector at a time, the
    next vector's chain cannot start until this one's is nearly done; a pass per step
    lets each step's shorter chains overlap.

    The steps are function objects, not function pointers: called through a pointer, a
    step may be left out of line in a build without optimisation or with sanitizers,
    built for the plain instruction set, and take its vectors differently from its
    caller (as the note at the top says). */
template <size_t maxCount, typename First, typename... Later, typename Floats>
[[gnu::always_inline]] inline void inPasses (Floats* x, size_t count) noexcept
{
    std::array<decltype (First {} (Floats {})), maxCount> started;
    for (size_t i = 0; i < count; ++i)
        started[i] = First {} (x[i]);
    laterPasses<maxCount, Later...> (x, started.data(), count);
}
} // namespace vorra::dsp::detail
