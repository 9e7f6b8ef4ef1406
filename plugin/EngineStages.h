#pragma once

#include "ExactExp.h"
#include "ExactSinCos.h"
#include "ExactTanh.h"
#include "ScatterStage.h"
#include "Stretch.h"
#include "VoidEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

/*  The stages of one sample, in the order the sample loop (SampleLoop.cpp) runs them
    over each stretch of samples:

        modulationStage  ->  readLines (or readLineRuns), readNetworks  ->  shimmerStage
        ->  saturate, writeNetworks
        ->  scatterStage (ScatterStage.h)  ->  chopGate  ->  mix and meter

    Everything is single precision and written in the order the sound is defined:
    the product is compiled with -ffp-contract=off, so every product and sum here
    rounds exactly as written. */

namespace vorra::plugins::kelm
{
using vorra::dsp::detail::Float4;
using vorra::dsp::detail::Float8;
using vorra::dsp::detail::Float8x2;
using vorra::dsp::detail::Int4;
using vorra::dsp::detail::Int8;
using vorra::dsp::detail::reinterpret;

/** Delay lengths in samples at 44100 Hz (all prime) and modulation rates in Hz. */
inline constexpr std::array<float, 4> leftBaseLengths { 1553.0f, 1877.0f, 2341.0f, 2749.0f };
inline constexpr std::array<float, 4> rightBaseLengths { 1447.0f, 1993.0f, 2267.0f, 2833.0f };
inline constexpr std::array<float, 4> leftModRates { 0.03f, 0.12f, 0.21f, 0.30f };
inline constexpr std::array<float, 4> rightModRates { 0.05f, 0.12f, 0.19f, 0.26f };

/** Starting modulation phases after preparation: left lines 0..3, then right lines 0..3. */
inline constexpr std::array<float, 8> lfoStartPhases { 0.0f, 0.25f, 0.5f, 0.75f, 0.13f, 0.38f, 0.63f, 0.88f };

inline constexpr float shimmerPhaseStep = 1.0f / static_cast<float> (shimmerLength);
inline constexpr float saturationDrive = 0.85f;
inline constexpr float chopThresholdHz = 0.01f;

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

/** advancePhase in a build whose registers hold `lanes` 32-bit lanes of the kind tested.
    With four, the build tests a vector's lanes through memory, which costs more than the
    shorter chain saves, so it wraps every sum. */
template <size_t lanes, typename Floats>
[[gnu::always_inline]] inline Floats advancePhases (Floats phase, Floats increment) noexcept
{
    if constexpr (lanes >= 8)
        return advancePhase (phase, increment);
    else
        return wrapPhase (phase + increment);
}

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

/** Both sides' lines side by side: lanes 0..3 of every eight-lane vector below are the
    left side's lines, lanes 4..7 the right side's. Lane by lane each step rounds as it
    would for one line alone, so the sides share every instruction and nothing else. */
[[gnu::always_inline]] inline Float8 bothSides (const std::array<float, 4>& left, const std::array<float, 4>& right) noexcept
{
    return reinterpret<Float8> (std::array<float, 8> { left[0], left[1], left[2], left[3], right[0], right[1], right[2], right[3] });
}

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

/** The modulation phases advanced over a stretch of samples, and each sample's delay
    modulation for the eight lines: 1 + depth * sin (2 pi phase). */
template <size_t registerLanes> // floats to a vector register: 4, 8 or 16
[[gnu::always_inline]] inline void modulationStage (std::array<float, 8>& phases, const BlockValues& b, Float8* modulation, size_t length) noexcept
{
    auto phase = reinterpret<Float8> (phases);
    const Float8 increment = bothSides (b.left.lfoIncrement, b.right.lfoIncrement);

    // Without drift the product is a zero and 1 + 0 is exactly 1, so the sines are skipped.
    if (b.modDepth == 0.0f)
    {
        for (size_t n = 0; n < length; ++n)
        {
            phase = advancePhases<registerLanes> (phase, increment);
            modulation[n] = Float8 {} + 1.0f;
        }
    }
    else
    {
        for (size_t n = 0; n < length; ++n)
        {
            phase = advancePhases<registerLanes> (phase, increment);
            modulation[n] = twoPi * phase;
        }
        vorra::dsp::sinesExact<stretchLength> (modulation, length); // together, a pass per step: they overlap
        for (size_t n = 0; n < length; ++n)
            modulation[n] = 1.0f + b.modDepth * modulation[n];
    }
    phases = reinterpret<std::array<float, 8>> (phase);
}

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
    turning costs more than it saves. */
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
    const Float8 y = r * b.dampComplement + b.damp * net.dampState;
    net.dampState = y;

    const float sumL = ((y[0] + y[1]) + y[2]) + y[3];
    const float sumR = ((y[4] + y[5]) + y[6]) + y[7];
    NetworkTap tap;
    tap.reflected = y - 0.5f * bothSides ({ sumL, sumL, sumL, sumL }, { sumR, sumR, sumR, sumR });
    tap.wetL = 0.25f * sumL;
    tap.wetR = 0.25f * sumR;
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
    every stored sample to +-1/0.85. The tanh takes the whole stretch a step at a time;
    where the registers hold sixteen lanes, two samples share each vector. */
template <size_t registerLanes, // floats to a vector register: 4, 8 or 16
          size_t integerLanes>  // 32-bit integers to one: 4 before AVX2
[[gnu::always_inline]] inline void saturate (const std::array<Float8, stretchLength>& reflected, const StereoStretch& injection, float feedback,
                                             std::array<Float8, stretchLength>& stored, size_t length) noexcept
{
    // No lambdas here or in any stage: one taking or returning vectors may be left out of
    // line, built for the plain instruction set, and then pass them differently from
    // its caller (see FloatVectors.h).
    for (size_t n = 0; n < length; ++n)
        stored[n] = saturatorInput (reflected[n], injection.left[n], injection.right[n], feedback);

    if constexpr (registerLanes == 16)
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
        // Four passes pay where eight lanes of every kind fit a register; elsewhere the
        // larger state between passes costs more than they save.
        vorra::dsp::tanhsExact<stretchLength, registerLanes == 8 && integerLanes == 8 ? 4 : 2> (stored.data(), length);
    }

    for (size_t n = 0; n < length; ++n)
        stored[n] = stored[n] / saturationDrive;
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
        for (size_t k = 0; k < 8; ++k)
            net.lines[k][slot[k]] = stored[n][k];
    }
}

/** How many samples a stretch may hold in this block: stretchLength while the shortest
    delay, shortened as far as the modulation can take it (to 1 - modDepth of itself),
    stays longer than a stretch, and otherwise 1, sample by sample. */
inline int stretchLengthFor (const BlockValues& b) noexcept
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
    return 0.5f * b.inputGain * (input + 0.3f * b.shimmer * shimmerOut);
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

/** Whether a side's shimmer voice can change its injection. At a shimmer amount of 0
    the voice enters it as a zero, and input + 0 is the input itself unless the input
    is a negative zero (-0 + +0 is +0), whose result takes the voice's sign. */
inline bool shimmerIsHeard (float input, const BlockValues& b) noexcept
{
    return b.shimmer != 0.0f || (input == 0.0f && std::signbit (input));
}

/** Whether either channel of a stretch's samples holds a negative zero. Past a short
    stretch's length it looks at earlier samples too; one found there only means the
    samples are each looked at. */
[[gnu::always_inline]] inline bool holdsNegativeZero (const StereoStretch& s) noexcept
{
    Int8 found {};
    for (const auto* channel : { &s.left, &s.right })
        for (size_t start = 0; start < stretchLength; start += 8)
        {
            Int8 bits;
            std::memcpy (&bits, channel->data() + start, sizeof bits);
            found |= bits == std::numeric_limits<std::int32_t>::min();
        }
    return ! vorra::dsp::detail::allLanes (found == 0);
}

/** One side's two heads read under their windows: each reads the buffer at a delay
    that shrinks with its phase, so it plays the written sound back at double speed. */
inline float readShimmerHeads (const std::vector<float>& buffer, std::int32_t written, float phaseA, float phaseB,
                               float windowA, float windowB) noexcept
{
    const auto delayA = static_cast<std::int32_t> ((1.0f - phaseA) * static_cast<float> (shimmerLength));
    const auto delayB = static_cast<std::int32_t> ((1.0f - phaseB) * static_cast<float> (shimmerLength));
    const float readA = buffer[static_cast<size_t> ((written - delayA) & shimmerMask)];
    const float readB = buffer[static_cast<size_t> ((written - delayB) & shimmerMask)];
    return readA * windowA + readB * windowB;
}

/** Both voices for two samples at once, while both are heard on every sample: the four
    heads of sample n in lanes 0..3 and those of sample n + 1 in lanes 4..7, so that one
    memo lookup and one set of vector steps serve both samples. Each sample still records
    before its heads read, and sample n reads before sample n + 1 records. */
[[gnu::always_inline]] inline void heardShimmerPair (VoidEngine& e, WindowMemo& memo, Float4& phases, const StereoStretch& wet,
                                                     StereoStretch& voice, size_t n) noexcept
{
    const Float4 first = advancePhase (phases, Float4 {} + shimmerPhaseStep);
    phases = advancePhase (first, Float4 {} + shimmerPhaseStep);
    const Float8 both = __builtin_shufflevector (first, phases, 0, 1, 2, 3, 4, 5, 6, 7);
    const Float8 windows = memo.windows<8> (both, Int8 { 0, 1, 2, 3, 0, 1, 2, 3 }, Int8 {} - 1, HannWindow {}); // a row per head

    // readShimmerHeads' slots, each from its side's write position for its sample.
    const Int8 delay = __builtin_convertvector ((1.0f - both) * static_cast<float> (shimmerLength), Int8);
    const auto writtenL = e.leftShimmerWrite, writtenR = e.rightShimmerWrite;
    const Int8 written { writtenL, writtenL, writtenR, writtenR, writtenL + 1, writtenL + 1, writtenR + 1, writtenR + 1 };
    const Int8 slot = (written - delay) & shimmerMask;

    float* const left = e.leftShimmerBuffer.data();
    float* const right = e.rightShimmerBuffer.data();
    Float8 read {};
    for (size_t m = 0; m < 2; ++m)
    {
        const auto offset = static_cast<std::int32_t> (m);
        left[(writtenL + offset) & shimmerMask] = wet.left[n + m];
        right[(writtenR + offset) & shimmerMask] = wet.right[n + m];
        read[4 * m] = left[slot[4 * m]];
        read[4 * m + 1] = left[slot[4 * m + 1]];
        read[4 * m + 2] = right[slot[4 * m + 2]];
        read[4 * m + 3] = right[slot[4 * m + 3]];
    }
    e.leftShimmerWrite = (writtenL + 2) & shimmerMask;
    e.rightShimmerWrite = (writtenR + 2) & shimmerMask;

    const Float8 heads = read * windows;
    voice.left[n] = heads[0] + heads[1];
    voice.right[n] = heads[2] + heads[3];
    voice.left[n + 1] = heads[4] + heads[5];
    voice.right[n + 1] = heads[6] + heads[7];
}

/** The octave-up voices of both sides over a stretch, from the networks' outputs
    (wet) and heard according to the inputs. Each side's two heads read its
    buffer at double speed under raised-cosine windows half a cycle apart, so each
    head's jump falls where its window is 0. The buffers and the four heads (left A,
    left B, right A, right B, one vector) always advance; a side's heads are read, and
    the windows found in the memo or worked out, only while that side's voice is heard.
    Where registers hold eight integer lanes, a voice heard throughout goes two samples
    at a time. */
template <size_t integerLanes> // 32-bit integers to a vector register: 4, 8 or 16
[[gnu::always_inline]] inline void shimmerStage (VoidEngine& e, WindowMemo& memo, const BlockValues& b, const StereoStretch& wet,
                                                 const StereoStretch& input, StereoStretch& voice, size_t length) noexcept
{
    auto phases = reinterpret<Float4> (e.shimmerPhases);

    // Whether any sample of the stretch can be heard: mostly settled once for all of it.
    // When none can, the buffers take the stretch whole and the heads only move on.
    const bool mayBeHeard = b.shimmer != 0.0f || holdsNegativeZero (input);
    if (! mayBeHeard)
    {
        e.leftShimmerWrite = recordRing (e.leftShimmerBuffer, e.leftShimmerWrite, shimmerMask, wet.left, length);
        e.rightShimmerWrite = recordRing (e.rightShimmerBuffer, e.rightShimmerWrite, shimmerMask, wet.right, length);
        for (size_t n = 0; n < length; ++n)
        {
            phases = advancePhases<integerLanes> (phases, Float4 {} + shimmerPhaseStep);
            voice.left[n] = 0.0f;
            voice.right[n] = 0.0f;
        }
        e.shimmerPhases = reinterpret<std::array<float, 4>> (phases);
        return;
    }

    size_t n = 0;
    if (integerLanes >= 8 && b.shimmer != 0.0f) // then heard on every sample of both sides
        for (; n + 1 < length; n += 2)
            heardShimmerPair (e, memo, phases, wet, voice, n);

    for (; n < length; ++n)
    {
        const auto writtenL = e.leftShimmerWrite;
        const auto writtenR = e.rightShimmerWrite;
        e.leftShimmerBuffer[static_cast<size_t> (writtenL)] = wet.left[n];
        e.rightShimmerBuffer[static_cast<size_t> (writtenR)] = wet.right[n];
        e.leftShimmerWrite = (writtenL + 1) & shimmerMask;
        e.rightShimmerWrite = (writtenR + 1) & shimmerMask;

        phases = advancePhases<integerLanes> (phases, Float4 {} + shimmerPhaseStep);
        voice.left[n] = 0.0f;
        voice.right[n] = 0.0f;

        const bool heardL = shimmerIsHeard (input.left[n], b);
        const bool heardR = shimmerIsHeard (input.right[n], b);
        if (heardL || heardR)
        {
            const Float4 windows = memo.windows<4> (phases, Int4 { 0, 1, 2, 3 }, Int4 {} - 1, // a row per head
                                                    HannWindow {});
            if (heardL)
                voice.left[n] = readShimmerHeads (e.leftShimmerBuffer, writtenL, phases[0], phases[1], windows[0], windows[1]);
            if (heardR)
                voice.right[n] = readShimmerHeads (e.rightShimmerBuffer, writtenR, phases[2], phases[3], windows[2], windows[3]);
        }
    }
    e.shimmerPhases = reinterpret<std::array<float, 4>> (phases);
}

/** Square-wave gate on the wet path with a one-pole edge of about 40 samples.
    Returns the gain for this sample. */
inline float chopGate (float& phase, float& gain, const BlockValues& b) noexcept
{
    float target = 1.0f;
    if (b.chopRate > chopThresholdHz)
    {
        phase = advancePhase (phase, b.chopIncrement);
        target = phase < 0.5f ? 1.0f : 0.0f;
    }
    gain = gain + 0.025f * (target - gain);
    return gain;
}

/** A sample that is not a finite number is taken as silence, so it can never
    reach the feedback lines and recirculate. */
inline float finiteOrSilence (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace vorra::plugins::kelm
