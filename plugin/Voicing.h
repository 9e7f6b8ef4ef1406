#pragma once

#include "ExactExp.h"
#include "VoidEngine.h"

#include <array>
#include <cstddef>

/*  The voicing: how the smoothed controls and the sample rate become the values the
    stages run on for one block (computed once, at the block's head). Plain numbers
    only: the processor includes this and never sees the stages' vectors. */

namespace vorra::plugins::kelm
{
/** Delay lengths in samples at 44100 Hz (all prime) and modulation rates in Hz. */
inline constexpr std::array<float, 4> leftBaseLengths { 1553.0f, 1877.0f, 2341.0f, 2749.0f };
inline constexpr std::array<float, 4> rightBaseLengths { 1447.0f, 1993.0f, 2267.0f, 2833.0f };
inline constexpr std::array<float, 4> leftModRates { 0.03f, 0.12f, 0.21f, 0.30f };
inline constexpr std::array<float, 4> rightModRates { 0.05f, 0.12f, 0.19f, 0.26f };

/** Starting modulation phases after preparation: left lines 0..3, then right lines 0..3. */
inline constexpr std::array<float, 8> lfoStartPhases { 0.0f, 0.25f, 0.5f, 0.75f, 0.13f, 0.38f, 0.63f, 0.88f };

inline constexpr float chopThresholdHz = 0.01f;

/** The eight smoothed controls, in the order they are stored and smoothed. */
struct SmoothedControls
{
    float size, gravity, damping, shimmer, scatter, chop, drift, mix;
};

/** Per-line values of one side for the current block. */
struct SideBlockValues
{
    std::array<float, 4> delayLength {};
    std::array<float, 4> lfoIncrement {};
};

/** Everything that depends only on the controls and the sample rate, computed
    once at the head of a block. */
struct BlockValues
{
    float sampleRate = 44100.0f;
    float feedback = 0.0f;   // g
    float inputGain = 0.0f;
    float damp = 0.0f;       // a
    float dampComplement = 0.0f; // 1 - a
    float modDepth = 0.0f;
    SideBlockValues left, right;
    float chopRate = 0.0f;
    float chopIncrement = 0.0f;
    float shimmer = 0.0f;
    float scatter = 0.0f;
    float mix = 0.0f;
};

/** The voicing: how the controls map onto the networks, their damping and the gate. */
inline constexpr float frozenFeedback = 0.999f;          // g while frozen, whatever gravity is
inline constexpr float leastFeedback = 0.3f;             // g = 0.3 + 0.699 gravity
inline constexpr float feedbackPerGravity = 0.699f;
inline constexpr float brightestCutoffHz = 20000.0f;     // damping 0
inline constexpr float cutoffDropPerDamping = 19200.0f;  // damping 1 leaves 800 Hz
inline constexpr float smallestSizeScale = 0.3f;         // size scale = 0.3 + 2.7 size
inline constexpr float sizeScalePerSize = 2.7f;
inline constexpr float deepestModulation = 0.015f;       // of the delay, at drift 1
inline constexpr float baseLengthRate = 44100.0f;        // the rate the base lengths are counted at
inline constexpr float fastestChopHz = 8.0f;             // at chop 1; the rate grows with chop squared

inline BlockValues computeBlockValues (const SmoothedControls& c, bool freeze, float sr) noexcept
{
    BlockValues b;
    b.sampleRate = sr;
    b.feedback = freeze ? frozenFeedback : leastFeedback + feedbackPerGravity * c.gravity;
    b.inputGain = freeze ? 0.0f : 1.0f;

    const float cutoff = brightestCutoffHz - cutoffDropPerDamping * c.damping;
    b.damp = vorra::dsp::expExact (cutoff * (-twoPi) / sr);
    b.dampComplement = 1.0f - b.damp;

    const float sizeScale = smallestSizeScale + sizeScalePerSize * c.size;
    b.modDepth = deepestModulation * c.drift;

    for (size_t k = 0; k < 4; ++k)
    {
        b.left.lfoIncrement[k] = leftModRates[k] / sr;
        b.right.lfoIncrement[k] = rightModRates[k] / sr;
    }
    for (size_t k = 0; k < 4; ++k)
    {
        b.left.delayLength[k] = sizeScale * leftBaseLengths[k] * sr / baseLengthRate;
        b.right.delayLength[k] = sizeScale * rightBaseLengths[k] * sr / baseLengthRate;
    }

    b.chopRate = fastestChopHz * c.chop * c.chop;
    b.chopIncrement = b.chopRate / sr;
    b.shimmer = c.shimmer;
    b.scatter = c.scatter;
    b.mix = c.mix;
    return b;
}
} // namespace vorra::plugins::kelm
