#pragma once

#include "NetworkStage.h"
#include "PhaseStage.h"
#include "SampleLoop.h"
#include "ScatterStage.h"
#include "ShimmerStage.h"
#include "Stretch.h"
#include "VoidEngine.h"
#include "Voicing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

/*  The rest path: the engine once its sound has died.

    While every ring (delay lines, shimmer and scatter buffers) and every damping state
    holds +0, and what enters the lines is a zero, every stage gives +0 on every sample:
    each line reads +0 and damps it to +0, so the sides' outputs, the shimmer voices and
    the grains are +0, and the saturator stores tanh (0.85 (g * +0 + injection)) / 0.85
    = +0 back into the lines, while the shimmer and scatter rings record the +0 output.
    The injection is half of (input + 0.3 shimmer * +0): +0 for an input of either zero;
    frozen it is 0 * (...), a zero whatever the input, and g * +0 plus a zero of either
    sign is +0 again. So the rings stay silent and only what moves without a signal moves
    on: the write positions, the modulation and shimmer phases, the grain countdown, the
    grain slots and their draws, the chop gate and the meter. The rest path moves exactly
    those, each as the full path does, and mixes the dry input with the wet +0: the same
    bits as the full path, sample for sample. */

namespace vorra::plugins::kelm
{
/** The bits of a float. */
inline std::uint32_t bitsOf (float x) noexcept { return vorra::dsp::detail::reinterpret<std::uint32_t> (x); }

/** 1 where an input sample is a sound, one that would reach silent rings; 0 where it
    leaves them silent: a zero of either sign, or a value that is not a finite number
    (which the full path takes as silence, finiteOrSilence). Anything else is sound, the
    smallest denormal included. A number joined with &, not a bool with ||, so that a
    loop over a block has no branches. */
inline std::uint32_t soundOf (float x) noexcept
{
    const auto bits = bitsOf (x);
    constexpr std::uint32_t magnitude = 0x7fffffffu, exponent = 0x7f800000u;
    return static_cast<std::uint32_t> ((bits & magnitude) != 0) & static_cast<std::uint32_t> ((bits & exponent) != exponent);
}

/** The first sample of a block whose input would reach silent rings, or numSamples when
    none does. Frozen, the lines take no input at all. The block is looked at whole
    first, in loops the compiler vectorises: whether every sample is a zero (what a
    silent host hands over, its bits ORed together, the signs left out), then whether
    any is a sound; and only then searched. */
inline int firstSoundingInput (const float* left, const float* right, int numSamples, const BlockValues& b) noexcept
{
    if (b.inputGain == 0.0f)
        return numSamples;
    std::uint32_t anyBits = 0;
    for (int n = 0; n < numSamples; ++n)
        anyBits |= bitsOf (left[n]) | bitsOf (right[n]);
    if ((anyBits & 0x7fffffffu) == 0)
        return numSamples;
    std::uint32_t anySound = 0;
    for (int n = 0; n < numSamples; ++n)
        anySound |= soundOf (left[n]) | soundOf (right[n]);
    if (anySound == 0)
        return numSamples;
    for (int n = 0; n < numSamples; ++n)
        if ((soundOf (left[n]) | soundOf (right[n])) != 0)
            return n;
    return numSamples;
}

/** Whether the engine holds no sound: every ring has been written +0 for longer than
    it is (see countSilentWrites) and every damping state is +0. */
inline bool engineIsSilent (const VoidEngine& e, std::int32_t silentWrites) noexcept
{
    if (silentWrites < longestRing)
        return false;
    std::uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k)
        bits |= bitsOf (e.leftDampStates[k]) | bitsOf (e.rightDampStates[k]);
    return bits == 0;
}

/** Counts a stretch's writes into the rings: the samples stored into the lines and the
    sides' outputs, which the shimmer and scatter rings record. When all of them are +0
    the count grows by the stretch (up to longestRing), otherwise it starts again at 0. */
[[gnu::always_inline]] inline void countSilentWrites (std::int32_t& silentWrites, const std::array<Float8, stretchLength>& stored,
                                                      const StereoStretch& wet, size_t length) noexcept
{
    // The sides first: while the effect sounds they are not +0, and the lines need no look.
    std::int32_t sides = 0;
    for (size_t n = 0; n < length; ++n)
        sides |= static_cast<std::int32_t> (bitsOf (wet.left[n]) | bitsOf (wet.right[n]));
    if (sides != 0)
    {
        silentWrites = 0;
        return;
    }
    Int8 bits {};
    for (size_t n = 0; n < length; ++n)
        bits |= vorra::dsp::detail::reinterpret<Int8> (stored[n]);
    if (vorra::dsp::detail::allLanes (bits == 0))
        silentWrites = std::min (silentWrites + static_cast<std::int32_t> (length), static_cast<std::int32_t> (longestRing));
    else
        silentWrites = 0;
}

/** Takes together as many of up to `count` steps p = p + step (each sum rounded, as
    the full path takes them) as round alike, and returns how many it took: 0 where the
    next step must be taken alone.

    Between two powers of two, [2^(e-1), 2^e), floats lie on a grid of 2^(e-24), and p is
    on it. A sum p + step that stays below 2^e rounds to that grid, so it adds the same
    amount d = round (step / grid) * grid whatever p is, unless step / grid lies exactly
    half way between two whole numbers (then the rounding to even depends on p). A run of
    such steps is p + m d, exact. A run stops before the step whose sum or result would
    reach 2^e, so its results stay below 1 (where a phase would wrap or a grain end).
    Steps from 0 or a phase below 2^-64, ties, and steps of a quarter of the binade or
    more are left to be taken alone. The sums are compared in double, exactly or rounded
    towards the safe side: a sum just below 2^e may compare as 2^e and end a run a step
    early, and that step taken alone gives the same bits. */
inline int takeRun (float& p, float step, int count) noexcept
{
    if (! (step > 0.0f) || p < 0x1p-64f || p >= 1.0f)
        return 0;
    const auto binade = bitsOf (p) >> 23; // p in [2^(binade-127), 2^(binade-126))
    const double top = vorra::dsp::detail::reinterpret<float> ((binade + 1) << 23);
    const double grid = vorra::dsp::detail::reinterpret<float> ((binade - 23) << 23);
    const double steps = step / grid; // exact: the grid is a power of two
    const double d = static_cast<double> (p + step) - p;
    const auto inRun = [p, step, top, d] (std::int64_t j)
    {
        const double from = p + static_cast<double> (j) * d;
        return from + step < top && from + d < top;
    };
    // Below a quarter of the top, steps is below 2^22 and its whole part a conversion.
    if (step >= 0.25 * top || steps - static_cast<double> (static_cast<std::int64_t> (steps)) == 0.5 || ! inRun (0))
        return 0;
    if (d == 0.0)
        return count; // every step rounds back to p
    // The length of the run, estimated (then made exact by the checks below).
    const double perD = 1.0 / d;
    const double room = std::min ({ (top - step - p) * perD, (top - p) * perD - 1.0, static_cast<double> (count) });
    auto m = std::clamp<std::int64_t> (static_cast<std::int64_t> (room) + 1, 1, count);
    while (m > 1 && ! inRun (m - 1))
        --m;
    while (m < count && inRun (m))
        ++m;
    p = static_cast<float> (p + static_cast<double> (m) * d);
    return static_cast<int> (m);
}

/** A phase in [0, 1) moved on by `count` steps of wrapPhase (p + step), with the bits of
    taking them one by one, in runs (takeRun) and the steps between them alone. */
inline float steppedPhase (float p, float step, int count) noexcept
{
    while (count > 0)
    {
        const int run = takeRun (p, step, count);
        count -= run;
        if (run == 0)
        {
            p = wrapPhase (p + step);
            --count;
        }
    }
    return p;
}

/** Phases (four lanes) moved on by `count` steps p = p + step each, all at once, in the
    lanes where every sum on the way rounds alike (takeRun's reasoning, lane by lane):
    returns a mask of the lanes it moved, the others left for steppedPhase.

    A lane qualifies when its phase p and all its sums stay below the power of two above
    p, top (at most 1, so no sum wraps), and its first two steps add the same amount d.
    Below top every sum rounds to p's grid, so each step adds d, unless step lies half
    way between two grid points: rounding to even then alternates between two amounts
    from an odd point and keeps one from an even point, and the first two steps agree
    exactly in the latter case. So the phase after count steps is p + count d, exact:
    count d is a whole number of grid steps below top - p, and count - 1 of them, the
    last sum's start, is either exact or reaches top and fails the check.

    A lane also qualifies, across powers of two, when every sum is exact: phase and step
    whole multiples of 2^-24, the grid of the floats just below 1 (and finer below), and
    the last sum below 1. d is then the step itself. The shimmer heads step by such a
    step, and once they have wrapped their phases lie on that grid. */
[[gnu::always_inline]] inline Int4 uniformSteps (Float4& p, Float4 step, int count) noexcept
{
    using vorra::dsp::detail::reinterpret;
    const auto top = reinterpret<Float4> ((reinterpret<vorra::dsp::detail::Bits4> (p) & 0x7f800000u) + (1u << 23));
    const Float4 first = p + step;
    const Float4 d = first - p;
    const Float4 lastStart = p + static_cast<float> (count - 1) * d;
    const Int4 withinBinade = (top <= 1.0f) & ((first + step) - first == d) & (lastStart + step < top);

    const auto onGrid = [] (Float4 x)
    {
        const Float4 scaled = x * 0x1p24f; // exact; below 2^24 for x below 1, so it converts
        const Float4 inRange = vorra::dsp::detail::selectLanes (x < 1.0f, scaled, Float4 {});
        return (x < 1.0f) & (__builtin_convertvector (__builtin_convertvector (inRange, Int4), Float4) == scaled);
    };
    const Int4 everySumExact = onGrid (p) & onGrid (step) & (p + static_cast<float> (count) * step < 1.0f);

    const Int4 moved = (step >= 0.0f) & (withinBinade | everySumExact);
    p = vorra::dsp::detail::selectLanes (moved, p + static_cast<float> (count) * d, p);
    return moved;
}

/** A sounding grain moved on by up to `count` samples as advanceGrains moves it: each
    sample its position grows by exactly 1 (a whole number far below 2^24) and its phase
    by its increment, in runs (takeRun), and the sample whose phase reaches 1 is its last. */
inline void advanceGrain (VoidEngine::Grain& g, int count) noexcept
{
    while (g.active && count > 0)
    {
        const int run = takeRun (g.phase, g.phaseIncrement, count);
        g.position += static_cast<float> (run);
        count -= run;
        if (run == 0)
        {
            g.position += 1.0f;
            g.phase = g.phase + g.phaseIncrement;
            g.active = ! (g.phase >= 1.0f);
            --count;
        }
    }
}

/** Every sounding grain moved on by `count` samples: four at once where every step of
    their phases rounds alike and stays below 1 (uniformSteps), so none ends on the way;
    any other one as advanceGrain moves it. */
inline void advanceEveryGrain (VoidEngine& e, int count) noexcept
{
    static_assert (2 * grainSlots % 4 == 0, "the grains of both sides in fours");
    if (count <= 0)
        return;
    const auto grain = [&e] (size_t i) -> VoidEngine::Grain& { return i < grainSlots ? e.leftGrains[i] : e.rightGrains[i - grainSlots]; };
    for (size_t first = 0; first < 2 * grainSlots; first += 4)
    {
        // Each vector built whole from its four lanes: lanes stored one by one into a
        // vector in memory and read back whole would stall the processor.
        const auto& a = grain (first);
        const auto& b = grain (first + 1);
        const auto& c = grain (first + 2);
        const auto& d = grain (first + 3);
        Float4 phase { a.phase, b.phase, c.phase, d.phase };
        const Float4 increment { a.phaseIncrement, b.phaseIncrement, c.phaseIncrement, d.phaseIncrement };
        const Int4 sounding { -static_cast<int> (a.active), -static_cast<int> (b.active), -static_cast<int> (c.active),
                              -static_cast<int> (d.active) };
        const Int4 moved = uniformSteps (phase, increment, count) & sounding;
        for (size_t k = 0; k < 4; ++k)
        {
            auto& g = grain (first + k);
            if (moved[k] == 0)
            {
                advanceGrain (g, count);
                continue;
            }
            g.phase = phase[k];
            g.position += static_cast<float> (count); // a whole number far below 2^24: exact
        }
    }
}

/** Scatter at rest: the history records +0 where it held +0, so only its write position,
    the countdown and the grains move. The countdown falls by exactly 1 a sample while it
    is above 0 (below 2^23 every such difference is a float), so the next pair starts on
    the sample where it reaches 0 or less, ceil (countdown) samples on (the next sample
    where it is 1 or less). That sample is taken as scatterStage takes it: its write
    position, the pair and its two draws, then every grain's step; the samples between
    pairs move the write position and the grains on in runs. */
inline void restScatter (VoidEngine& e, std::mt19937& rng, float amount, float sr, int length) noexcept
{
    if (amount <= scatterThreshold)
    {
        e.scatterWriteIndex = (e.scatterWriteIndex + length) & scatterMask;
        return;
    }

    int done = 0;
    while (done < length)
    {
        const int remaining = length - done;
        const float countdown = e.grainCountdown;
        const int untilPair = countdown > static_cast<float> (remaining) ? remaining + 1
                                                                        : std::max (1, static_cast<int> (std::ceil (countdown)));
        const int before = untilPair - 1;
        e.scatterWriteIndex = (e.scatterWriteIndex + before) & scatterMask;
        advanceEveryGrain (e, before);
        if (untilPair > remaining)
        {
            e.grainCountdown = countdown - static_cast<float> (before);
            return;
        }
        e.scatterWriteIndex = (e.scatterWriteIndex + 1) & scatterMask;
        spawnGrainPair (e, rng, amount, sr);
        advanceEveryGrain (e, 1);
        done += untilPair;
    }
}

/** The modulation phases (eight lanes) and the shimmer heads' (four) moved on by
    `length` samples as the full path steps them: four lanes at once where every sum
    rounds alike (uniformSteps), which is nearly always, and otherwise the lane in runs
    (steppedPhase), across a power of two or a wrap. */
inline void stepPhases (std::array<float, 8>& modulation, const std::array<float, 8>& modulationSteps, std::array<float, 4>& heads,
                        int length) noexcept
{
    using vorra::dsp::detail::reinterpret;
    const auto stepFour = [length] (float* phases, Float4 step)
    {
        Float4 p;
        std::memcpy (&p, phases, sizeof p);
        const Float4 start = p;
        const auto moved = uniformSteps (p, step, length);
        if (! vorra::dsp::detail::allLanes (moved))
            for (size_t k = 0; k < 4; ++k)
                if (moved[k] == 0)
                    p[k] = steppedPhase (start[k], step[k], length);
        std::memcpy (phases, &p, sizeof p);
    };
    stepFour (modulation.data(), reinterpret<Float4> (std::array<float, 4> { modulationSteps[0], modulationSteps[1], modulationSteps[2], modulationSteps[3] }));
    stepFour (modulation.data() + 4, reinterpret<Float4> (std::array<float, 4> { modulationSteps[4], modulationSteps[5], modulationSteps[6], modulationSteps[7] }));
    stepFour (heads.data(), Float4 {} + shimmerPhaseStep);
}

/** The chop gate's gain moved on by up to `count` samples of a glide towards `target`,
    as chopGate moves it: once one more step no longer changes it, none will. */
inline float glidedGain (float g, float target, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const float next = glidedOnce (g, target);
        if (bitsOf (next) == bitsOf (g))
            break;
        g = next;
    }
    return g;
}

/** glidedGain, looked up where it can be. The glide from a gain towards a target is
    the same whatever came before, so a glide kept from an earlier cycle serves again
    when the gain is where a lookup left it or where the glide started; otherwise a new
    glide is kept from this gain. A glide is walked on only as far as a lookup needs
    (as glidedGain would step), and past what the memo holds the steps go on one by one. */
inline float glidedGain (ChopGlides& glides, float g, float target, int count) noexcept
{
    auto& glide = glides.towards[target > 0.5f ? 1 : 0];
    auto& gains = glide.gains;
    if (gains.empty())
        return glidedGain (g, target, count);

    int at = 0;
    if (glide.at < glide.walked && bitsOf (gains[static_cast<size_t> (glide.at)]) == bitsOf (g))
        at = glide.at;
    else if (glide.walked == 0 || bitsOf (gains[0]) != bitsOf (g))
    {
        gains[0] = g;
        glide.walked = 1;
        glide.settled = false;
    }

    const int capacity = static_cast<int> (gains.size());
    const int needed = at + std::min (count, capacity);
    while (! glide.settled && glide.walked <= std::min (needed, capacity - 1))
    {
        const float last = gains[static_cast<size_t> (glide.walked - 1)];
        const float next = glidedOnce (last, target);
        glide.settled = bitsOf (next) == bitsOf (last);
        if (! glide.settled)
            gains[static_cast<size_t> (glide.walked++)] = next;
    }

    const int end = glide.walked - 1;
    glide.at = std::min (needed, end);
    if (needed <= end || glide.settled)
        return gains[static_cast<size_t> (glide.at)];
    return glidedGain (gains[static_cast<size_t> (end)], target, at + count - end); // beyond the memo
}

/** The chop gate at rest. Its gain only scales the wet +0, but it moves on. While the
    gate runs, its phase moves within a binade at once (uniformSteps) or in runs
    (takeRun), so on one side of the gate's edge at 0.5, a power of two: the gain glides
    towards one target over the whole block or run. While it is off, its target is 1. */
inline void restChopGate (float& phase, float& gain, ChopGlides& glides, const BlockValues& b, int length) noexcept
{
    static_assert (chopOpenPart == 0.5f, "a run of the phase must stay on one side of the edge");
    float p = phase, g = gain;
    if (b.chopRate > chopThresholdHz)
    {
        // The whole block at once where the phase's sums round alike and it ends on the
        // side of the edge it started (its sums only grow, so none crossed on the way).
        Float4 whole { p };
        const bool moved = uniformSteps (whole, Float4 { b.chopIncrement }, length)[0] != 0;
        if (moved && (p < chopOpenPart) == (whole[0] < chopOpenPart))
        {
            g = glidedGain (glides, g, p < chopOpenPart ? 1.0f : 0.0f, length);
            p = whole[0];
            length = 0;
        }
        while (length > 0)
        {
            const float from = p;
            const int run = takeRun (p, b.chopIncrement, length);
            if (run == 0)
            {
                chopGate (p, g, b);
                --length;
                continue;
            }
            g = glidedGain (glides, g, from < chopOpenPart ? 1.0f : 0.0f, run);
            length -= run;
        }
    }
    else
    {
        g = glidedGain (glides, g, 1.0f, length);
    }
    phase = p;
    gain = g;
}

/** Samples that rested whole blocks may leave owed (LoopState::restOwed): what moves
    without a signal is moved on for them together, with the block values they rested
    under, in the block that would bring the owed samples to this many (with its own),
    or first thing in any block that does not rest whole. So no catching up moves on
    more than this many samples, or one block of its own, and blocks of this length or
    longer owe nothing. At rest, every block rendering silence the same way, moving it
    on later for all of them gives the bits of moving it on block by block: every step
    is taken sample by sample (or as the same sum of them), whatever the blocks were. */
inline constexpr std::int32_t restOwedLimit = 1024;

/** Moves on by `length` samples everything that moves while the engine rests: the
    write positions, the scatter's countdown, grains and draws, the modulation and
    shimmer phases and the chop gate. */
inline void restMoveOn (const LoopState& s, const BlockValues& b, int length) noexcept
{
    if (length <= 0)
        return;
    VoidEngine& e = s.engine;
    for (size_t k = 0; k < 4; ++k)
    {
        e.leftWriteIndices[k] = (e.leftWriteIndices[k] + length) & delayLineMask;
        e.rightWriteIndices[k] = (e.rightWriteIndices[k] + length) & delayLineMask;
    }
    e.leftShimmerWrite = (e.leftShimmerWrite + length) & shimmerMask;
    e.rightShimmerWrite = (e.rightShimmerWrite + length) & shimmerMask;
    restScatter (e, s.rng, b.scatter, b.sampleRate, length);

    const std::array<float, 8> modulationSteps { b.left.lfoIncrement[0],  b.left.lfoIncrement[1],  b.left.lfoIncrement[2],  b.left.lfoIncrement[3],
                                                 b.right.lfoIncrement[0], b.right.lfoIncrement[1], b.right.lfoIncrement[2], b.right.lfoIncrement[3] };
    stepPhases (s.lfoPhases, modulationSteps, e.shimmerPhases, length);

    restChopGate (s.chopPhase, s.chopGain, s.chopGlides, b, length);
}

/** The output of `length` samples while the engine is silent (engineIsSilent) and its
    input reaches no ring (firstSoundingInput): the dry input mixed with the wet +0; and
    the meter. */
inline void restMix (const LoopState& s, const BlockValues& b, float* left, float* right, int length) noexcept
{
    // The mix: the wet side is +0 times a gate gain and a mix in [0, 1], which is +0. Not
    // frozen, every input here is silent (firstSoundingInput), a zero or taken as one,
    // and the dry side too is a zero times the gain, to which +0 added is +0. Frozen, the
    // input is mixed one channel at a time (with one channel both pointers are the same),
    // so that the loops vectorise; the meter needs only whether any output is other than
    // a zero.
    bool sounding = false;
    if (b.inputGain != 0.0f)
    {
        std::fill_n (left, length, 0.0f);
        std::fill_n (right, length, 0.0f);
    }
    else
    {
        const float dryGain = 1.0f - b.mix;
        const auto mixDry = [dryGain, length] (float* x) noexcept
        {
            std::uint32_t any = 0;
            for (int n = 0; n < length; ++n)
            {
                x[n] = finiteOrSilence (x[n]) * dryGain + 0.0f;
                any |= bitsOf (x[n]) & 0x7fffffffu;
            }
            return any;
        };
        sounding = (mixDry (left) | (right != left ? mixDry (right) : 0u)) != 0;
    }

    // The meter: each sample's peak, or without one, the envelope's fall, until it has
    // fallen to +0, which falls to +0 again.
    float envelope = s.levelEnvelope;
    if (sounding)
    {
        for (int n = 0; n < length; ++n)
        {
            const float peak = std::max (std::abs (left[n]), std::abs (right[n]));
            envelope = peak > envelope ? peak : envelope * s.levelRelease;
        }
    }
    else
    {
        for (int n = 0; n < length && envelope != 0.0f; ++n)
            envelope = envelope * s.levelRelease;
    }
    s.levelEnvelope = envelope;
}
} // namespace vorra::plugins::kelm
