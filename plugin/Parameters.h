#pragma once

#include <array>
#include <cstddef>

/*  The nine parameters, named once, in the order they are added to the processor.
    A parameter's place in parameterIds is its index for hosts, its row in
    vorraParameterTable(), its slot in the processor's cached atomics and in a preset's
    values. The first eight glide: parameter i moves the processor's smoothed member
    smoothedMembers[i] (PluginProcessor.h), which reaches the engine as the field of
    SmoothedControls in the same place. freeze switches at once. */

namespace vorra::plugins::kelm
{
namespace ID
{
inline constexpr const char* size = "size";
inline constexpr const char* gravity = "gravity";
inline constexpr const char* damping = "damping";
inline constexpr const char* shimmer = "shimmer";
inline constexpr const char* scatter = "scatter";
inline constexpr const char* chop = "chop";
inline constexpr const char* drift = "drift";
inline constexpr const char* mix = "mix";
inline constexpr const char* freeze = "freeze";
} // namespace ID

inline constexpr std::array<const char*, 9> parameterIds {
    ID::size, ID::gravity, ID::damping, ID::shimmer, ID::scatter, ID::chop, ID::drift, ID::mix, ID::freeze
};
inline constexpr size_t parameterCount = parameterIds.size();

/** A parameter's name as hosts show it, its range in parameter units, its default and
    the skew of its control (below 1 gives the low end more of the travel). */
struct ParameterRange
{
    const char* name;
    float minimum, maximum, defaultValue, skew;
};

/** The nine ranges in parameter order. */
inline constexpr std::array<ParameterRange, parameterCount> parameterRanges { {
    { "Size", 0.0f, 1.0f, 0.5f, 0.6f },
    { "Gravity", 0.0f, 1.0f, 0.72f, 1.0f },
    { "Damping", 0.0f, 1.0f, 0.45f, 1.0f },
    { "Shimmer", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Scatter", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Chop", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Drift", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Mix", 0.0f, 1.0f, 0.5f, 1.0f },
    { "Freeze", 0.0f, 1.0f, 0.0f, 1.0f },
} };

/** The parameters that glide are the first eight; freeze comes last. */
inline constexpr size_t smoothedCount = 8;
inline constexpr size_t freezeIndex = 8;

/** The ids of the eight that glide, size ... mix. */
inline constexpr auto smoothedParameterIds = []
{
    std::array<const char*, smoothedCount> ids {};
    for (size_t i = 0; i < smoothedCount; ++i)
        ids[i] = parameterIds[i];
    return ids;
}();

/** Where the smoothed values start, at construction and at every preparation, whatever
    the parameters hold: every preparation glides from here. Damping restarts at 0.5,
    not at its default 0.45. */
inline constexpr std::array<float, smoothedCount> smoothingRestartValues { 0.5f, 0.72f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f };
} // namespace vorra::plugins::kelm
