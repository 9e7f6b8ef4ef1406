#pragma once

#include "ExactTanh.h"
#include "LoopBuild.h"
#include "SoftFlush.h"
#include "Stretch.h"
#include "VoidEngine.h"
#include "Voicing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

/*  The two feedback delay networks over a stretch: the read half (each line read at
    its modulated delay, interpolated, damped and reflected through the Householder
    matrix), the injections, and the write half (the saturator, then the lines). */

namespace vorra::plugins::kelm
{
using vorra::dsp::detail::Float8;
using vorra::dsp::detail::Float8x2;
using vorra::dsp::detail::Int8;
using vorra::dsp::detail::reinterpret;

inline constexpr float saturationDrive = 0.85f;

/** The Householder reflection of four lines, y - (2 / 4) sum, and each side's output,
    the mean of its four lines. */
inline constexpr float householderScale = 0.5f;
inline constexpr float wetPerLine = 0.25f;

/** A side's injection into its lines: half its input and shimmer voice, the voice at
    shimmerFeedback of the shimmer amount. */
inline constexpr float injectionGain = 0.5f;
inline constexpr float shimmerFeedback = 0.3f;

/** The two networks as the network halves see them through a block: the lines, and
    their write positions and damping states held in vectors until the block ends. */
struct Network
{
    std::array<float*, 8> lines;
    Int8 writeIndex;    // where each line stores the current stretch's first sample
    Float8 dampState;   // each line's damping filter
    Float8 delayLength; // this block's, in samples
    bool oneWritePosition; // every line writes at the same position, as they always do from preparation on
};

[[gnu::always_inline]] inline Network networkOf (VoidEngine& e, const BlockValues& b) noexcept
{
    Network n;
    for (size_t k = 0; k < 4; ++k)
    {
        n.lines[k] = e.leftDelayLines[k].data();
        n.lines[k + 4] = e.rightDelayLines[k].data();
        n.writeIndex[k] = e.leftWriteIndices[k];
        n.writeIndex[k + 4] = e.rightWriteIndices[k];
    }
    n.oneWritePosition = vorra::dsp::detail::allLanes (n.writeIndex == n.writeIndex[0]);
    n.dampState = bothSides (e.leftDampStates, e.rightDampStates);
    n.delayLength = bothSides (b.left.delayLength, b.right.delayLength);
    return n;
}

/** Moves the write positions on past a stretch of `length` samples. */
[[gnu::always_inline]] inline void advanceNetwork (Network& n, size_t length) noexcept
{
    n.writeIndex = (n.writeIndex + static_cast<std::int32_t> (length)) & delayLineMask;
}

/** Puts the networks' state back into the engine at the end of a block. */
[[gnu::always_inline]] inline void keepNetworkState (const Network& n, VoidEngine& e) noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        e.leftWriteIndices[k] = n.writeIndex[k];
        e.rightWriteIndices[k] = n.writeIndex[k + 4];
        e.leftDampStates[k] = n.dampState[k];
        e.rightDampStates[k] = n.dampState[k + 4];
    }
}

/** What the read half hands on: each side's output and the reflected line signals. */
struct NetworkTap
{
    float wetL = 0.0f, wetR = 0.0f;
    Float8 reflected {};
};

/** One sample's reads of the eight lines: each line's two neighbouring samples around
    its modulated fractional delay, and the fraction between them. */
struct LineRead
{
    Float8 older, newer, frac;
};

/** Read half, first step, one sample: each line read at its modulated delay, `ahead`
    samples after the one the write half stores next (a stretch reads before it writes). */
[[gnu::always_inline]] inline LineRead readLines (const Network& net, Float8 modulation, std::int32_t ahead) noexcept
{
    const Float8 delay = net.delayLength * modulation;
    const Int8 whole = __builtin_convertvector (delay, Int8); // truncates, like a cast
    const Int8 newerSlot = (net.writeIndex + ahead - whole) & delayLineMask;
    const Int8 olderSlot = (net.writeIndex + ahead - whole - 1) & delayLineMask;

    LineRead read;
    read.frac = delay - __builtin_convertvector (whole, Float8);
    // Unrolled, so that each lane is taken by its own number: a lane picked by a loop
    // counter goes through memory, and WebAssembly's build then waits on every store.
#pragma GCC unroll 8
    for (size_t k = 0; k < 8; ++k)
    {
        read.newer[k] = net.lines[k][newerSlot[k]];
        read.older[k] = net.lines[k][olderSlot[k]];
    }
    return read;
}

/** The same for every sample of a whole stretch at once, line by line. The modulation is
    slow, so a line's whole delay mostly holds over a stretch: its older neighbours are
    then a run of neighbouring samples of the line, and its newer ones the same run one
    on. Such a line, unless its reads cross the end of its ring, is loaded in vectors;
    another is read sample by sample. The eight lines' runs are then turned into one
    vector per sample. Worth it with registers of eight lanes or more; with four the
    turning costs more than it saves (LoopBuild.h). */
[[gnu::always_inline]] inline void readLineRuns (const Network& net, const Float8* modulation, std::array<LineRead, stretchLength>& reads) noexcept
{
    std::array<Int8, stretchLength> whole;
    Int8 wholeMoved {};
    for (size_t n = 0; n < stretchLength; ++n)
    {
        const Float8 delay = net.delayLength * modulation[n];
        whole[n] = __builtin_convertvector (delay, Int8); // truncates, like a cast
        reads[n].frac = delay - __builtin_convertvector (whole[n], Float8);
        wholeMoved |= whole[n] != whole[0];
    }

    const Int8 firstOlder = (net.writeIndex - whole[0] - 1) & delayLineMask;
    const Int8 inRuns = (wholeMoved == 0) & (firstOlder <= delayLineMask - stretchLength);
    std::array<Float8, 8> olderRuns[2], newerRuns[2]; // [samples 0..7 or 8..15][line]
    for (size_t k = 0; k < 8; ++k)
    {
        const float* const line = net.lines[k];
        if (inRuns[k] != 0)
        {
            for (size_t half = 0; half < 2; ++half)
            {
                std::memcpy (&olderRuns[half][k], line + firstOlder[k] + 8 * half, sizeof (Float8));
                std::memcpy (&newerRuns[half][k], line + firstOlder[k] + 8 * half + 1, sizeof (Float8));
            }
            continue;
        }
        std::array<float, stretchLength> older, newer;
        for (size_t n = 0; n < stretchLength; ++n)
        {
            const auto olderSlot = (net.writeIndex[k] + static_cast<std::int32_t> (n) - whole[n][k] - 1) & delayLineMask;
            older[n] = line[olderSlot];
            newer[n] = line[(olderSlot + 1) & delayLineMask];
        }
        for (size_t half = 0; half < 2; ++half)
        {
            std::memcpy (&olderRuns[half][k], older.data() + 8 * half, sizeof (Float8));
            std::memcpy (&newerRuns[half][k], newer.data() + 8 * half, sizeof (Float8));
        }
    }
    for (size_t half = 0; half < 2; ++half)
    {
        const auto olderBySample = vorra::dsp::detail::transpose (olderRuns[half].data());
        const auto newerBySample = vorra::dsp::detail::transpose (newerRuns[half].data());
        for (size_t j = 0; j < 8; ++j)
        {
            reads[8 * half + j].older = olderBySample[j];
            reads[8 * half + j].newer = newerBySample[j];
        }
    }
}

/** Read half, second step, one sample: interpolate each line's read, damp it, and
    reflect each side's four lines through the Householder matrix. */
[[gnu::always_inline]] inline NetworkTap readNetworks (Network& net, const LineRead& read, const BlockValues& b) noexcept
{
    const Float8 r = read.newer * (1.0f - read.frac) + read.older * read.frac;
    const Float8 y = flushedLanes (r * b.dampComplement + b.damp * net.dampState);
    net.dampState = y;

    const float sumL = ((y[0] + y[1]) + y[2]) + y[3];
    const float sumR = ((y[4] + y[5]) + y[6]) + y[7];
    NetworkTap tap;
    tap.reflected = flushedLanes (y - householderScale * bothSides ({ sumL, sumL, sumL, sumL }, { sumR, sumR, sumR, sumR }));
    tap.wetL = flushed (wetPerLine * sumL);
    tap.wetR = flushed (wetPerLine * sumR);
    return tap;
}

/** What one sample drives the saturator with: the reflected signals fed back with each
    side's injection. */
[[gnu::always_inline]] inline Float8 saturatorInput (Float8 reflected, float injectionL, float injectionR, float feedback) noexcept
{
    return saturationDrive * (feedback * reflected + bothSides ({ injectionL, injectionL, injectionL, injectionL },
                                                                { injectionR, injectionR, injectionR, injectionR }));
}

/** Write half, first step: a stretch's samples through the saturator, which bounds
    every stored sample to +-1/0.85. The tanh takes the whole stretch a step at a time,
    in some builds two samples to a vector (LoopBuild.h). */
template <const LoopBuild& build>
[[gnu::always_inline]] inline void saturate (const std::array<Float8, stretchLength>& reflected, const StereoStretch& injection, float feedback,
                                             std::array<Float8, stretchLength>& stored, size_t length) noexcept
{
    // No lambdas here or in any stage: one taking or returning vectors may be left out of
    // line, built for the plain instruction set, and then pass them differently from
    // its caller (see FloatVectors.h).
    for (size_t n = 0; n < length; ++n)
        stored[n] = saturatorInput (reflected[n], injection.left[n], injection.right[n], feedback);

    if constexpr (build.tanhTwoSamplesPerVector)
    {
        std::array<Float8x2, stretchLength / 2> pairs;
        const size_t pairCount = length / 2;
        for (size_t i = 0; i < pairCount; ++i)
            pairs[i] = __builtin_shufflevector (stored[2 * i], stored[2 * i + 1], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        vorra::dsp::tanhsExact<stretchLength / 2, 2> (pairs.data(), pairCount);
        for (size_t i = 0; i < pairCount; ++i)
        {
            stored[2 * i] = __builtin_shufflevector (pairs[i], pairs[i], 0, 1, 2, 3, 4, 5, 6, 7);
            stored[2 * i + 1] = __builtin_shufflevector (pairs[i], pairs[i], 8, 9, 10, 11, 12, 13, 14, 15);
        }
        if (length % 2 != 0)
            stored[length - 1] = vorra::dsp::tanhExact (stored[length - 1]);
    }
    else
    {
        vorra::dsp::tanhsExact<stretchLength, build.tanhPasses> (stored.data(), length);
    }

    for (size_t n = 0; n < length; ++n)
        stored[n] = flushedLanes (stored[n] / saturationDrive);
}

/** Write half, second step: a stretch's saturated samples into the lines, sample n
    `n` samples after the stretch's first. */
[[gnu::always_inline]] inline void writeNetworks (const Network& net, const std::array<Float8, stretchLength>& stored, size_t length) noexcept
{
    static_assert (stretchLength % 8 == 0 && delayLineLength % stretchLength == 0);
    const auto first = net.writeIndex[0];
    if (net.oneWritePosition && length == stretchLength && first + stretchLength <= delayLineLength)
    {
        // Each line's samples lie side by side: eight samples at a time are turned so
        // that each line gets its eight in one store.
        for (size_t start = 0; start < stretchLength; start += 8)
        {
            const auto lines = vorra::dsp::detail::transpose (stored.data() + start);
            for (size_t k = 0; k < 8; ++k)
                std::memcpy (net.lines[k] + first + start, &lines[k], sizeof lines[k]);
        }
        return;
    }

    for (size_t n = 0; n < length; ++n)
    {
        const Int8 slot = (net.writeIndex + static_cast<std::int32_t> (n)) & delayLineMask;
#pragma GCC unroll 8 // as in readLines
        for (size_t k = 0; k < 8; ++k)
            net.lines[k][slot[k]] = stored[n][k];
    }
}

/** How many samples a stretch may hold in this block: stretchLength while the shortest
    delay, shortened as far as the modulation can take it (to 1 - modDepth of itself),
    stays longer than a stretch, and otherwise 1, sample by sample. */
[[gnu::always_inline]] inline int stretchLengthFor (const BlockValues& b) noexcept
{
    float shortest = b.left.delayLength[0];
    for (size_t k = 0; k < 4; ++k)
        shortest = std::min ({ shortest, b.left.delayLength[k], b.right.delayLength[k] });

    return shortest * (1.0f - b.modDepth) > static_cast<float> (stretchLength + 1) ? stretchLength : 1;
}

/** The injection of one side: its input plus its shimmer voice, muted while frozen
    (one sample, or eight in the lanes of a vector). */
template <typename Samples>
[[gnu::always_inline]] inline Samples networkInjection (Samples input, Samples shimmerOut, const BlockValues& b) noexcept
{
    return injectionGain * b.inputGain * (input + shimmerFeedback * b.shimmer * shimmerOut);
}

/** Both sides' injections over a stretch, eight samples to a vector. */
[[gnu::always_inline]] inline StereoStretch networkInjections (const StereoStretch& input, const StereoStretch& voice, const BlockValues& b) noexcept
{
    static_assert (stretchLength % 8 == 0);
    StereoStretch injection;
    for (size_t start = 0; start < stretchLength; start += 8)
    {
        const Float8 left = networkInjection (eightFrom (input.left, start), eightFrom (voice.left, start), b);
        const Float8 right = networkInjection (eightFrom (input.right, start), eightFrom (voice.right, start), b);
        std::memcpy (injection.left.data() + start, &left, sizeof left);
        std::memcpy (injection.right.data() + start, &right, sizeof right);
    }
    return injection;
}

/** A sample that is not a finite number is taken as silence, so it can never
    reach the feedback lines and recirculate. */
inline float finiteOrSilence (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace vorra::plugins::kelm
