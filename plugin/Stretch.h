#pragma once

#include <array>
#include <cstddef>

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
} // namespace vorra::plugins::kelm
