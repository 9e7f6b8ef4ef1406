#pragma once

#include "ExactSinCos.h"
#include "LoopBuild.h"
#include "SoftFlush.h"
#include "Stretch.h"
#include "Voicing.h"

#include <array>
#include <cstdint>

/*  The phases the engine runs on: wrapping and advancing them, the networks'
    modulation (a sine of each line's phase, a stretch at a time), and the chop gate. */

namespace vorra::plugins::kelm
{
using vorra::dsp::detail::Float8;
using vorra::dsp::detail::reinterpret;

/** Keeps the fractional part of a non-negative phase (the same as p - floor (p)
    for every phase the engine holds, without a library call). */
inline float wrapPhase (float p) noexcept { return p - static_cast<float> (static_cast<std::int32_t> (p)); }
template <typename Floats>
[[gnu::always_inline]] inline Floats wrapPhase (Floats p) noexcept
{
    using Ints = typename vorra::dsp::detail::LaneTypes<Floats>::Int;
    return p - __builtin_convertvector (__builtin_convertvector (p, Ints), Floats);
}

/** wrapPhase (phase + increment). Within (-1, 1) the sum's whole part is 0 and
    wrapPhase leaves it exactly as it is, so that is tested and branched on: from one
    sample's phase to the next the chain is then only the addition, not the addition
    and two conversions and a subtraction. */
inline float advancePhase (float phase, float increment) noexcept
{
    const float p = phase + increment;
    if (__builtin_expect (p < 1.0f && p > -1.0f, 1))
        return p;
    return wrapPhase (p);
}
template <typename Floats>
[[gnu::always_inline]] inline Floats advancePhase (Floats phase, Floats increment) noexcept
{
    const Floats p = phase + increment;
    if (__builtin_expect (vorra::dsp::detail::allLanes ((p < 1.0f) & (p > -1.0f)), 1))
        return p;
    return wrapPhase (p);
}

/** advancePhase, or in a build where skipping the wrap does not pay (LoopBuild.h), the
    wrap of every sum: the same phases either way. */
template <bool skipTheWrap, typename Floats>
[[gnu::always_inline]] inline Floats advancePhases (Floats phase, Floats increment) noexcept
{
    if constexpr (skipTheWrap)
        return advancePhase (phase, increment);
    else
        return wrapPhase (phase + increment);
}

/** The modulation phases advanced over a stretch of samples, and each sample's delay
    modulation for the eight lines: 1 + depth * sin (2 pi phase). */
template <const LoopBuild& build>
[[gnu::always_inline]] inline void modulationStage (std::array<float, 8>& phases, const BlockValues& b, Float8* modulation, size_t length) noexcept
{
    auto phase = reinterpret<Float8> (phases);
    const Float8 increment = bothSides (b.left.lfoIncrement, b.right.lfoIncrement);

    // Without drift the product is a zero and 1 + 0 is exactly 1, so the sines are skipped.
    if (b.modDepth == 0.0f)
    {
        for (size_t n = 0; n < length; ++n)
        {
            phase = advancePhases<build.modulationSkipsTheWrap> (phase, increment);
            modulation[n] = Float8 {} + 1.0f;
        }
    }
    else
    {
        for (size_t n = 0; n < length; ++n)
        {
            phase = advancePhases<build.modulationSkipsTheWrap> (phase, increment);
            modulation[n] = twoPi * phase;
        }
        vorra::dsp::sinesExact<stretchLength> (modulation, length); // together, a pass per step: they overlap
        for (size_t n = 0; n < length; ++n)
            modulation[n] = 1.0f + b.modDepth * modulation[n];
    }
    phases = reinterpret<std::array<float, 8>> (phase);
}

/** The gate is open for the first half of each cycle; its edges glide by chopEdge of
    the way a sample (a time constant of about 40 samples). */
inline constexpr float chopOpenPart = 0.5f;
inline constexpr float chopEdge = 0.025f;

/** The gate's gain one sample on towards its target: the edge's one step. */
inline float glidedOnce (float gain, float target) noexcept
{
    return flushed (gain + flushedProduct (chopEdge, target - gain));
}

/** Square-wave gate on the wet path with a one-pole edge of about 40 samples.
    Returns the gain for this sample. */
inline float chopGate (float& phase, float& gain, const BlockValues& b) noexcept
{
    float target = 1.0f;
    if (b.chopRate > chopThresholdHz)
    {
        phase = advancePhase (phase, b.chopIncrement);
        target = phase < chopOpenPart ? 1.0f : 0.0f;
    }
    gain = glidedOnce (gain, target);
    return gain;
}
} // namespace vorra::plugins::kelm
