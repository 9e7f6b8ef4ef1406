#pragma once

#include "FloatVectors.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorra::plugins::kelm
{
/** The longest stretch of samples rendered stage by stage. A line read at a delay of
    d whole samples only reaches samples written at least d samples ago, so while every
    delay is at least this long a stretch can read all its lines before it writes any,
    and each stage runs over the whole stretch instead of one sample. */
inline constexpr int stretchLength = 16;

/** One signal of both sides over a stretch, sample by sample, as one stage hands it
    to the next. */
struct StereoStretch
{
    std::array<float, stretchLength> left {}, right {};
};

/** Eight samples of a stretch signal from `start` on, as one vector. */
[[gnu::always_inline]] inline vorra::dsp::detail::Float8 eightFrom (const std::array<float, stretchLength>& signal, size_t start) noexcept
{
    vorra::dsp::detail::Float8 v;
    std::memcpy (&v, signal.data() + start, sizeof v);
    return v;
}

/** Both sides' lines side by side: lanes 0..3 of every eight-lane vector below are the
    left side's lines, lanes 4..7 the right side's. Lane by lane each step rounds as it
    would for one line alone, so the sides share every instruction and nothing else. */
[[gnu::always_inline]] inline vorra::dsp::detail::Float8 bothSides (const std::array<float, 4>& left, const std::array<float, 4>& right) noexcept
{
    return vorra::dsp::detail::reinterpret<vorra::dsp::detail::Float8> (std::array<float, 8> { left[0], left[1], left[2], left[3], right[0], right[1], right[2], right[3] });
}

/** Writes a stretch's first `length` samples into a ring buffer (of mask + 1 samples)
    from position `from` on, and returns the position after them. */
[[gnu::always_inline]] inline std::int32_t recordRing (std::vector<float>& ring, std::int32_t from, std::int32_t mask, const std::array<float, stretchLength>& samples,
                                size_t length) noexcept
{
    const auto start = static_cast<size_t> (from);
    if (start + length <= static_cast<size_t> (mask) + 1)
        std::copy_n (samples.begin(), length, ring.begin() + static_cast<std::ptrdiff_t> (start));
    else
        for (size_t n = 0; n < length; ++n)
            ring[(start + n) & static_cast<size_t> (mask)] = samples[n];
    return (from + static_cast<std::int32_t> (length)) & mask;
}
} // namespace vorra::plugins::kelm
