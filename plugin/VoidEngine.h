#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vorra::plugins::kelm
{
/** Buffer sizes and wrap masks. Every position into a buffer is masked, never
    divided or branched on. */
inline constexpr int delayLineLength = 131072;
inline constexpr int delayLineMask = delayLineLength - 1;
inline constexpr int shimmerLength = 8192;
inline constexpr int shimmerMask = shimmerLength - 1;
inline constexpr int scatterLength = 131072;
inline constexpr int scatterMask = scatterLength - 1;
inline constexpr int grainSlots = 6;

/** The longest ring the sound passes through. Rings are written one slot a sample, so
    once this many samples in a row have stored +0 into every ring, every ring holds
    nothing but +0. */
inline constexpr int longestRing = std::max ({ delayLineLength, shimmerLength, scatterLength });

/** The shimmer read heads' phases at construction and after every preparation: left
    head A, left head B, right head A, right head B. */
inline constexpr std::array<float, 4> shimmerStartPhases { 0.0f, 0.5f, 0.1f, 0.6f };

/** 2 pi, rounded to single precision once, as every phase-to-angle step uses it. */
inline constexpr float twoPi = 6.2831855f;

/** A grain lasts shortestGrainSeconds at scatter 0 and grainSecondsPerScatter more at
    scatter 1. The grain windows' memo and walk are sized for longestGrainSeconds,
    which no grain reaches. */
inline constexpr float shortestGrainSeconds = 0.1f;
inline constexpr float grainSecondsPerScatter = 0.12f;
inline constexpr float longestGrainSeconds = 0.25f;
static_assert (shortestGrainSeconds + grainSecondsPerScatter < longestGrainSeconds);

/** Everything the engine keeps between samples: the two four-line networks, the
    shimmer voices and the scatter history with its grains. A plain record; the
    processor sizes it in prepareToPlay and the stages (PhaseStage.h, NetworkStage.h,
    ShimmerStage.h, ScatterStage.h) work on it. */
struct VoidEngine
{
    /** One grain slot. Positions are whole numbers that grow by exactly 1.0 per
        rendered sample and are wrapped only when read. */
    struct Grain
    {
        float position = 0.0f;
        float phase = 0.0f;
        float phaseIncrement = 0.0f;
        bool active = false;
    };

    using Lines = std::array<std::vector<float>, 4>;
    using Grains = std::array<Grain, grainSlots>;

    Lines leftDelayLines;
    Lines rightDelayLines;
    std::array<std::int32_t, 4> leftWriteIndices {};
    std::array<std::int32_t, 4> rightWriteIndices {};
    std::array<float, 4> leftDampStates {};
    std::array<float, 4> rightDampStates {};

    std::vector<float> leftShimmerBuffer;
    std::vector<float> rightShimmerBuffer;
    std::int32_t leftShimmerWrite = 0;
    std::int32_t rightShimmerWrite = 0;
    std::array<float, 4> shimmerPhases = shimmerStartPhases;

    std::vector<float> leftScatterBuffer;
    std::vector<float> rightScatterBuffer;
    std::int32_t scatterWriteIndex = 0;
    Grains leftGrains {};
    Grains rightGrains {};
    float grainCountdown = 0.0f;

    /** Renders one channel's grains for one sample and crossfades them with the
        channel's network output by the scatter amount (defined with the rest of the
        scatter stage, in ScatterStage.h). */
    static float scatterChannel (Grains& grains, const std::vector<float>& buffer, float amount, float input) noexcept;
};
} // namespace vorra::plugins::kelm
