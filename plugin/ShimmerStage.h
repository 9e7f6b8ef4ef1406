#pragma once

#include "LoopBuild.h"
#include "PhaseStage.h"
#include "ScatterStage.h"
#include "Stretch.h"
#include "VoidEngine.h"
#include "Voicing.h"
#include "WindowMemo.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

/*  The octave-up shimmer voices over a stretch: two heads a side reading the side's
    recent wet signal at double speed under Hann windows. */

namespace vorra::plugins::kelm
{
using vorra::dsp::detail::Float4;
using vorra::dsp::detail::Float8;
using vorra::dsp::detail::Int4;
using vorra::dsp::detail::Int8;
using vorra::dsp::detail::reinterpret;

inline constexpr float shimmerPhaseStep = 1.0f / static_cast<float> (shimmerLength);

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
[[gnu::always_inline]] inline float readShimmerHeads (const std::vector<float>& buffer, std::int32_t written, float phaseA, float phaseB,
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
    In builds that take them in pairs, voices heard throughout go two samples at a time. */
template <const LoopBuild& build>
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
            phases = advancePhases<build.shimmerSkipsTheWrap> (phases, Float4 {} + shimmerPhaseStep);
            voice.left[n] = 0.0f;
            voice.right[n] = 0.0f;
        }
        e.shimmerPhases = reinterpret<std::array<float, 4>> (phases);
        return;
    }

    size_t n = 0;
    if (build.shimmerVoicesInPairs && b.shimmer != 0.0f) // then heard on every sample of both sides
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

        phases = advancePhases<build.shimmerSkipsTheWrap> (phases, Float4 {} + shimmerPhaseStep);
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
} // namespace vorra::plugins::kelm
