#pragma once

#include "ExactSinCos.h"
#include "LoopBuild.h"
#include "Stretch.h"
#include "VoidEngine.h"
#include "WindowMemo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

/*  Scatter: a cloud of grains replayed from the recent output.

    Every sample records both channels' network output; above a thousandth of scatter
    a countdown starts grain pairs (one grain per channel, same length and timing,
    independent distances back into the history), and each channel is crossfaded with
    the sum of its sounding grains, each under a Hann window.

    VoidEngine::scatterChannel renders one channel slot by slot and is the definition
    of the sound; the engine renders both channels' six slots in vector lanes
    (renderGrainPairs), with the same operations in the same order per lane and the
    sums formed slot by slot, so it gives the same bits. Where it can, it renders a
    whole stretch along time instead (renderGrainStretch), a lane per sample. */

namespace vorra::plugins::kelm
{
using vorra::dsp::detail::Float8;
using vorra::dsp::detail::Int8;

inline constexpr float scatterThreshold = 0.001f;

/** A new pair is due every grainSpacing of a grain's length divided among the slots. */
inline constexpr float grainSpacing = 0.55f;

/** Two or more grains sound together at 1 / (0.75 count) each, so that overlapping
    grains keep about the level of one. */
inline constexpr float grainOverlapScale = 0.75f;

/** A Hann window over the grain: 0 at its start, 1 at its middle, in vector lanes (the
    shimmer heads' windows are the same). */
template <typename Floats>
[[gnu::always_inline]] inline Floats hannWindow (Floats phase) noexcept
{
    return 0.5f - 0.5f * vorra::dsp::cosExact (twoPi * phase);
}

/** hannWindow of one grain's phase. */
inline float grainWindow (float phase) noexcept { return hannWindow (vorra::dsp::detail::Float4 {} + phase)[0]; }

/** One grain's sample under its window; advances the grain. */
inline float renderGrain (VoidEngine::Grain& grain, const std::vector<float>& buffer, float window) noexcept
{
    const auto i = static_cast<int> (grain.position);
    const float s0 = buffer[static_cast<size_t> (i & scatterMask)];
    const float s1 = buffer[static_cast<size_t> ((i + 1) & scatterMask)];
    const float f = grain.position - std::floor (grain.position);
    const float sample = s0 + f * (s1 - s0);

    grain.position += 1.0f;
    grain.phase += grain.phaseIncrement;
    if (grain.phase >= 1.0f)
        grain.active = false; // still counted on its last sample

    return sample * window;
}

/** Normalises a grain sum by the grains sounding and crossfades it with the input. */
inline float crossfadeGrains (float sum, int count, float amount, float input) noexcept
{
    if (count >= 2)
        sum = sum / (static_cast<float> (count) * grainOverlapScale);
    return input * (1.0f - amount) + sum * amount;
}

inline float VoidEngine::scatterChannel (Grains& grains, const std::vector<float>& buffer, float amount, float input) noexcept
{
    float sum = 0.0f;
    int count = 0;

    for (auto& grain : grains)
    {
        if (! grain.active)
            continue;

        sum = sum + renderGrain (grain, buffer, grainWindow (grain.phase));
        ++count;
    }
    return crossfadeGrains (sum, count, amount, input);
}

//==============================================================================
/** One channel's six grain slots in the lanes of a vector; lanes 6 and 7 stay idle. */
struct GrainLanes
{
    Float8 position {}, phase {}, increment {};
    Int8 active {}; // all bits set where the grain sounds
};

[[gnu::always_inline]] inline GrainLanes lanesOf (const VoidEngine::Grains& grains) noexcept
{
    GrainLanes lanes;
    for (size_t k = 0; k < grainSlots; ++k)
    {
        lanes.position[k] = grains[k].position;
        lanes.phase[k] = grains[k].phase;
        lanes.increment[k] = grains[k].phaseIncrement;
        lanes.active[k] = grains[k].active ? -1 : 0;
    }
    return lanes;
}

[[gnu::always_inline]] inline void storeAdvanced (const GrainLanes& lanes, VoidEngine::Grains& grains) noexcept
{
    for (size_t k = 0; k < grainSlots; ++k)
    {
        grains[k].position = lanes.position[k];
        grains[k].phase = lanes.phase[k];
        grains[k].active = lanes.active[k] != 0;
    }
}


/** hannWindow as an always-inlined function object, for the window memo to call. */
struct HannWindow
{
    template <typename Floats>
    [[gnu::always_inline]] Floats operator() (Floats phase) const noexcept
    {
        return hannWindow (phase);
    }
};

/** The windows of a channel's sounding grains. Grains of one length all walk the same
    phases from 0, so once one grain has been through them the rest find their windows
    in the memo. */
[[gnu::always_inline]] inline Float8 grainWindows (WindowMemo& memo, const GrainLanes& g) noexcept
{
    return memo.windows<grainSlots> (g.phase, Int8 {}, g.active, HannWindow {});
}

/** How many lanes of an activity mask (each lane 0 or -1) are set: lane sums within
    the vector, so that no lane is taken out on its own. */
[[gnu::always_inline]] inline int soundingLanes (Int8 active) noexcept
{
    using vorra::dsp::detail::Int4;
    const Int4 halves = __builtin_shufflevector (active, active, 0, 1, 2, 3) + __builtin_shufflevector (active, active, 4, 5, 6, 7);
    const Int4 quarters = halves + __builtin_shufflevector (halves, halves, 2, 3, 0, 1);
    return -(quarters[0] + quarters[1]);
}

/** Every sounding grain one sample on: renderGrain's advance, in every lane. */
[[gnu::always_inline]] inline void advanceGrains (GrainLanes& g) noexcept
{
    g.position = g.active ? g.position + 1.0f : g.position;
    g.phase = g.active ? g.phase + g.increment : g.phase;
    g.active = g.active & ~(g.phase >= 1.0f); // still counted on its last sample
}

/** renderGrain in every sounding lane (idle lanes give +0 and stay as they are), then
    the channel's crossfade. The sum runs slot by slot like scatterChannel's: it starts
    at +0 and so is never -0, and adding an idle lane's +0 leaves it exactly as it is. */
[[gnu::always_inline]] inline float renderGrainLanes (GrainLanes& g, const std::vector<float>& buffer, Float8 window, float amount, float input) noexcept
{
    // A grain's position is a whole number (it starts on one and grows by exactly 1.0),
    // far below 2^24, so renderGrain's fraction is 0 and its sample is s0 + 0 * (s1 - s0):
    // s0 itself, or a zero of the other sign where s0 is a zero. The history holds the
    // networks' bounded output, so s1 - s0 is finite. A zero's sign never reaches the
    // sum below, which starts at +0 and so is never -0 (x + +-0 is x for any other x),
    // so the neighbour is not read.
    const Int8 slot = __builtin_convertvector (g.position, Int8) & scatterMask;
    const float* const history = buffer.data();
    Float8 s0 {};
    for (size_t k = 0; k < grainSlots; ++k)
        s0[k] = history[slot[k]];
    const Float8 value = g.active ? s0 * window : Float8 {};

    float sum = 0.0f;
    for (size_t k = 0; k < grainSlots; ++k)
        sum = sum + value[k];
    const int count = soundingLanes (g.active);
    advanceGrains (g);
    return crossfadeGrains (sum, count, amount, input);
}

/** Both channels' grains for one sample, exactly as scatterChannel on the left and
    then on the right. A pair's two grains share their phase, so the right channel
    reuses the left's windows unless a sounding right grain's phase differs. */
[[gnu::always_inline]] inline void renderGrainPairs (GrainLanes& left, GrainLanes& right, const VoidEngine& e, WindowMemo& windows,
                                                     float amount, float& wetL, float& wetR) noexcept
{
    const Float8 windowL = grainWindows (windows, left);
    const bool shared = vorra::dsp::detail::allLanes ((right.phase == left.phase) | ~right.active);
    const Float8 windowR = shared ? windowL : grainWindows (windows, right);

    wetL = renderGrainLanes (left, e.leftScatterBuffer, windowL, amount, wetL);
    wetR = renderGrainLanes (right, e.rightScatterBuffer, windowR, amount, wetR);
}

//==============================================================================
/*  Grains along a stretch. Between grain starts only the grains' own ends change which
    slots sound, so a whole stretch can be rendered slot by slot along time: a slot's
    history samples lie side by side, and its windows are taken eight samples at a
    time. Each sample keeps a lane of its own, in which the slots are still summed in
    order, so every sample gets the same bits as rendered alone. */

/** A channel's grain phases and sounding lanes as each sample of a stretch sees them,
    turned so that a slot's eight samples are one vector: [half of the stretch][slot]. */
struct GrainRuns
{
    std::array<Float8, 8> phase[2], sounding[2];
};

/** The runs of a stretch; advances the grains past it. */
[[gnu::always_inline]] inline GrainRuns grainRunsOver (GrainLanes& g) noexcept
{
    std::array<Float8, stretchLength> phase, sounding;
    for (size_t n = 0; n < stretchLength; ++n)
    {
        phase[n] = g.phase;
        sounding[n] = vorra::dsp::detail::reinterpret<Float8> (g.active);
        advanceGrains (g);
    }
    GrainRuns runs;
    for (size_t half = 0; half < 2; ++half)
    {
        runs.phase[half] = vorra::dsp::detail::transpose (phase.data() + 8 * half);
        runs.sounding[half] = vorra::dsp::detail::transpose (sounding.data() + 8 * half);
    }
    return runs;
}

/** The windows of every slot that sounds in a stretch, [half][slot]. */
struct GrainRunWindows
{
    std::array<Float8, 8> of[2]; // only the slots that sound are filled, and only they are read
};

/** Each sounding slot's windows over a stretch: a run along the walk where the slot's
    grain is on it (with no walk given, never), or else worked out eight samples at a
    time. The walk follows the newest length, so a grain off it has a length that no
    other grain walks now, and its phases are seldom in the memo: while scatter glides,
    every new grain has a length of its own, and looking each window up first made
    gliding cost 6 % more. */
[[gnu::always_inline]] inline GrainRunWindows grainRunWindows (WindowWalk* walk, const GrainLanes& atStart, const GrainRuns& runs) noexcept
{
    GrainRunWindows windows;
    for (size_t k = 0; k < grainSlots; ++k)
    {
        if (atStart.active[k] == 0)
            continue;
        const auto step = walk != nullptr ? walk->find (k, atStart.phase[k], atStart.increment[k], stretchLength, HannWindow {}) : -1;
        for (size_t half = 0; half < 2; ++half)
        {
            if (step >= 0)
                std::memcpy (&windows.of[half][k], walk->windows() + step + 8 * static_cast<std::int32_t> (half), sizeof (Float8));
            else
                windows.of[half][k] = hannWindow (runs.phase[half][k]);
        }
    }
    return windows;
}

/** One channel's grains over a stretch, then its crossfade, eight samples at a time. */
[[gnu::always_inline]] inline void renderGrainRuns (const GrainLanes& atStart, const GrainRuns& runs, const GrainRunWindows& windows,
                                                    const std::vector<float>& buffer, float amount, std::array<float, stretchLength>& wet) noexcept
{
    const float* const history = buffer.data();
    for (size_t half = 0; half < 2; ++half)
    {
        Float8 sum {};
        Int8 count {};
        for (size_t k = 0; k < grainSlots; ++k)
        {
            if (atStart.active[k] == 0)
                continue; // it would add +0 to each sum, which leaves it as it is
            const Int8 sounding = vorra::dsp::detail::reinterpret<Int8> (runs.sounding[half][k]);

            // The slot's positions are whole and step by one (see renderGrainLanes).
            const auto first = (static_cast<std::int32_t> (atStart.position[k]) + static_cast<std::int32_t> (8 * half)) & scatterMask;
            Float8 s0 {};
            if (first + 8 <= scatterLength)
                std::memcpy (&s0, history + first, sizeof s0);
            else
                for (size_t n = 0; n < 8; ++n)
                    s0[n] = history[(first + static_cast<std::int32_t> (n)) & scatterMask];

            sum = sum + (sounding ? s0 * windows.of[half][k] : Float8 {});
            count -= sounding;
        }
        // crossfadeGrains; dividing by 1 where fewer than two sound leaves the sum as it is.
        const Float8 divisor = count >= 2 ? __builtin_convertvector (count, Float8) * grainOverlapScale : Float8 {} + 1.0f;
        const Float8 mixed = eightFrom (wet, 8 * half) * (1.0f - amount) + (sum / divisor) * amount;
        std::memcpy (wet.data() + 8 * half, &mixed, sizeof mixed);
    }
}

/** Whether a stretch's grains can be rendered along time: it is whole, no grain pair
    starts within it, and no sounding grain reads a slot that a later sample of the
    stretch records (along time the stretch is recorded whole first; sample by sample a
    read sees only what was recorded up to its own sample). Gives the countdown after
    the stretch. */
[[gnu::always_inline]] inline bool grainsAlongTime (const VoidEngine& e, const GrainLanes& left, const GrainLanes& right, size_t length,
                                                    float& countdown) noexcept
{
    if (length != stretchLength)
        return false;
    countdown = e.grainCountdown;
    for (size_t n = 0; n < length; ++n)
        countdown -= 1.0f;
    if (countdown <= 0.0f) // it only ever falls, so a pair would start within the stretch
        return false;

    Int8 readsAhead {};
    for (const auto* g : { &left, &right })
    {
        const Int8 ahead = (__builtin_convertvector (g->position, Int8) - e.scatterWriteIndex) & scatterMask;
        readsAhead |= g->active & (ahead >= 1) & (ahead < stretchLength);
    }
    return vorra::dsp::detail::allLanes (readsAhead == 0);
}

/** Both channels' grains over a whole stretch along time; the stretch is recorded first.
    A pair's two grains share their phases, so the right channel mostly reuses the left's
    runs and windows. */
[[gnu::always_inline]] inline void renderGrainStretch (VoidEngine& e, WindowWalk& walk, GrainLanes& left, GrainLanes& right,
                                                       float amount, StereoStretch& wet) noexcept
{
    recordRing (e.leftScatterBuffer, e.scatterWriteIndex, scatterMask, wet.left, stretchLength);
    e.scatterWriteIndex = recordRing (e.rightScatterBuffer, e.scatterWriteIndex, scatterMask, wet.right, stretchLength);

    const Int8 eitherSounds = left.active | right.active;
    const bool shared = vorra::dsp::detail::allLanes (((right.phase == left.phase) & (right.increment == left.increment) & (right.active == left.active))
                                                      | ~eitherSounds);
    const GrainLanes leftAtStart = left, rightAtStart = right;

    const GrainRuns leftRuns = grainRunsOver (left);
    const GrainRunWindows leftWindows = grainRunWindows (&walk, leftAtStart, leftRuns);
    renderGrainRuns (leftAtStart, leftRuns, leftWindows, e.leftScatterBuffer, amount, wet.left);

    if (shared)
    {
        // The right grains step as the left ones do; their positions, whole numbers far
        // below 2^24, move on by as many samples as the left ones did, exactly.
        right.position = rightAtStart.position + (left.position - leftAtStart.position);
        right.phase = left.phase;
        right.active = left.active;
        renderGrainRuns (rightAtStart, leftRuns, leftWindows, e.rightScatterBuffer, amount, wet.right);
    }
    else
    {
        const GrainRuns rightRuns = grainRunsOver (right);
        renderGrainRuns (rightAtStart, rightRuns, grainRunWindows (nullptr, rightAtStart, rightRuns), e.rightScatterBuffer, amount, wet.right);
    }
}

/** One sample of both sides into the scatter buffers. */
[[gnu::always_inline]] inline void recordScatter (VoidEngine& e, float left, float right) noexcept
{
    const auto slot = static_cast<size_t> (e.scatterWriteIndex);
    e.leftScatterBuffer[slot] = left;
    e.rightScatterBuffer[slot] = right;
    e.scatterWriteIndex = (e.scatterWriteIndex + 1) & scatterMask;
}

/** a * b + c rounded once to float, as a fused multiply-add rounds it, from double
    arithmetic alone: the C libraries' fmaf is not correctly rounded everywhere (the
    Windows runtime's rounds twice), and the builds with an FMA instruction must agree
    with those without. The product is exact in double (24 + 24 bits); the sum is
    rounded to double "to odd" (its last bit set where it was inexact), which rounds on
    to float exactly as the exact sum would. */
[[gnu::always_inline]] inline float fusedMultiplyAdd (float a, float b, float c) noexcept
{
    const double product = static_cast<double> (a) * static_cast<double> (b);
    const double addend = static_cast<double> (c);
    const double sum = product + addend;
    const double back = sum - product; // the sum's rounding error, exactly (two-sum)
    const double error = (product - (sum - back)) + (addend - back);
    std::uint64_t bits;
    std::memcpy (&bits, &sum, sizeof bits);
    if (error != 0.0 && (bits & 1u) == 0)
        bits = (error > 0.0) == (sum > 0.0) ? bits + 1 : bits - 1; // the odd neighbour on the error's side
    double odd;
    std::memcpy (&odd, &bits, sizeof odd);
    return static_cast<float> (odd);
}

/** A whole number drawn evenly from lo to hi, both included (lo < hi), by
    multiplying a 32-bit draw by the span and keeping the high half, drawing again only
    where the low half falls in the few values that would favour some results. The
    C++ library leaves the method to each implementation; this one is written out so
    that every platform's build, whatever its library, draws the same numbers. */
[[gnu::always_inline]] inline std::int32_t drawBetween (std::mt19937& rng, std::int32_t lo, std::int32_t hi) noexcept
{
    const auto span = static_cast<std::uint32_t> (hi) - static_cast<std::uint32_t> (lo) + 1u;
    auto product = static_cast<std::uint64_t> (rng()) * span;
    auto low = static_cast<std::uint32_t> (product);
    if (low < span)
    {
        const std::uint32_t threshold = (0u - span) % span;
        while (low < threshold)
        {
            product = static_cast<std::uint64_t> (rng()) * span;
            low = static_cast<std::uint32_t> (product);
        }
    }
    return lo + static_cast<std::int32_t> (product >> 32);
}

/** Starts a grain pair in the lowest free left slot, or does nothing (and draws
    nothing) when all six are busy; the countdown reloads either way. */
[[gnu::always_inline]] inline void spawnGrainPair (VoidEngine& e, std::mt19937& rng, float amount, float sr)
{
    auto length = static_cast<std::int32_t> (fusedMultiplyAdd (grainSecondsPerScatter, amount, shortestGrainSeconds) * sr);
    if (length < 1)
        length = 1;

    const std::int32_t lo = length;
    std::int32_t hi = length + static_cast<std::int32_t> ((amount + amount) * sr);
    if (hi > scatterMask)
        hi = scatterMask;
    if (hi < length + 1)
        hi = length + 1;

    for (size_t k = 0; k < grainSlots; ++k)
    {
        if (e.leftGrains[k].active)
            continue;

        const auto offsetLeft = drawBetween (rng, lo, hi);
        const auto offsetRight = drawBetween (rng, lo, hi);
        const auto w = e.scatterWriteIndex;
        const float increment = 1.0f / static_cast<float> (length);

        e.leftGrains[k] = { static_cast<float> ((w - offsetLeft) & scatterMask), 0.0f, increment, true };
        e.rightGrains[k] = { static_cast<float> ((w - offsetRight) & scatterMask), 0.0f, increment, true };
        break;
    }

    e.grainCountdown = (static_cast<float> (length) / static_cast<float> (grainSlots)) * grainSpacing;
}

/** One sample's countdown; when it runs out a pair starts, with the grain slots put
    back into the engine's record around the start. */
[[gnu::always_inline]] inline void countDownToGrainPair (VoidEngine& e, std::mt19937& rng, float amount, float sr, GrainLanes& left, GrainLanes& right)
{
    e.grainCountdown -= 1.0f;
    if (e.grainCountdown <= 0.0f)
    {
        storeAdvanced (left, e.leftGrains);
        storeAdvanced (right, e.rightGrains);
        spawnGrainPair (e, rng, amount, sr);
        left = lanesOf (e.leftGrains);
        right = lanesOf (e.rightGrains);
    }
}

/** Scatter over a stretch of samples: each sample records the network output; above
    the threshold it spawns grains on the countdown and replaces both channels with the
    grain crossfade. The grain slots live in vector lanes for the stretch and go back
    to the engine's record around a spawn and at its end. In builds that take grains
    along time (LoopBuild.h), a stretch that allows it is rendered that way. */
template <const LoopBuild& build>
[[gnu::always_inline]] inline void scatterStage (VoidEngine& e, std::mt19937& rng, WindowMemo& windows, WindowWalk& walk, float amount, float sr,
                                                 StereoStretch& wet, size_t length)
{
    if (amount <= scatterThreshold)
    {
        recordRing (e.leftScatterBuffer, e.scatterWriteIndex, scatterMask, wet.left, length);
        e.scatterWriteIndex = recordRing (e.rightScatterBuffer, e.scatterWriteIndex, scatterMask, wet.right, length);
        return;
    }

    auto left = lanesOf (e.leftGrains);
    auto right = lanesOf (e.rightGrains);
    float countdown = 0.0f;
    if (build.grainsAlongTime && grainsAlongTime (e, left, right, length, countdown))
    {
        e.grainCountdown = countdown;
        renderGrainStretch (e, walk, left, right, amount, wet);
        storeAdvanced (left, e.leftGrains);
        storeAdvanced (right, e.rightGrains);
        return;
    }

    for (size_t n = 0; n < length; ++n)
    {
        recordScatter (e, wet.left[n], wet.right[n]);
        countDownToGrainPair (e, rng, amount, sr, left, right);
        renderGrainPairs (left, right, e, windows, amount, wet.left[n], wet.right[n]);
    }
    storeAdvanced (left, e.leftGrains);
    storeAdvanced (right, e.rightGrains);
}
} // namespace vorra::plugins::kelm
