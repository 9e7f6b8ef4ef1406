#include "SampleLoop.h"
#include "LoopBuild.h"
#include "NetworkStage.h"
#include "PhaseStage.h"
#include "RestStage.h"
#include "ScatterStage.h"
#include "ShimmerStage.h"

#include <algorithm>
#include <cmath>

namespace vorra::plugins::kelm
{
namespace
{
/*  One block, stretch by stretch. Within a stretch each stage runs over all its
    samples before the next stage starts; for one sample the order is the signal
    flow: the input, the networks' reads, the shimmer voices and the injections, the
    networks' writes, the scatter, the chop gate, the mix and the meter. */
template <const LoopBuild& build>
[[gnu::always_inline]] inline void renderStretches (LoopState s, const BlockValues& block, float* left, float* right,
                                                    int numSamples) noexcept
{
    const float dryGain = 1.0f - block.mix;

    auto network = networkOf (s.engine, block);
    const int stretch = stretchLengthFor (block);

    // Each stretch's signals. Cleared once a block, not once a stretch: past a short
    // stretch's length they hold an earlier stretch's samples, which nothing uses.
    StereoStretch input, wet, voice;
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto length = static_cast<size_t> (std::min (stretch, numSamples - start));
        float* const outL = left + start;
        float* const outR = right + start;

        for (size_t n = 0; n < length; ++n)
        {
            input.left[n] = finiteOrSilence (outL[n]);
            input.right[n] = finiteOrSilence (outR[n]);
        }

        std::array<Float8, stretchLength> modulation;
        modulationStage<build> (s.lfoPhases, block, modulation.data(), length);

        std::array<LineRead, stretchLength> runs;
        const bool inRuns = build.linesReadInRuns && length == stretchLength;
        if (inRuns)
            readLineRuns (network, modulation.data(), runs);
        std::array<Float8, stretchLength> reflected;
        for (size_t n = 0; n < length; ++n)
        {
            const LineRead read = inRuns ? runs[n] : readLines (network, modulation[n], static_cast<std::int32_t> (n));
            const auto tap = readNetworks (network, read, block);
            reflected[n] = tap.reflected;
            wet.left[n] = tap.wetL;
            wet.right[n] = tap.wetR;
        }

        shimmerStage<build> (s.engine, s.windowMemos.shimmer, block, wet, input, voice, length);

        const StereoStretch injection = networkInjections (input, voice, block);
        std::array<Float8, stretchLength> stored;
        saturate<build> (reflected, injection, block.feedback, stored, length);
        countSilentWrites (s.silentWrites, stored, wet, length);
        writeNetworks (network, stored, length);
        advanceNetwork (network, length);

        scatterStage<build> (s.engine, s.rng, s.windowMemos.grains, s.windowMemos.grainWalk, block.scatter, block.sampleRate, wet, length);

        for (size_t n = 0; n < length; ++n)
        {
            const float gate = chopGate (s.chopPhase, s.chopGain, block);
            const float l = flushedProduct (wet.left[n], gate);
            const float r = flushedProduct (wet.right[n], gate);

            outL[n] = flushed (flushed (input.left[n] * dryGain) + flushed (l * block.mix));
            const float mixedR = flushed (flushed (input.right[n] * dryGain) + flushed (r * block.mix));
            outR[n] = mixedR; // with one channel this overwrites the left result

            const float peak = std::max (std::abs (outL[n]), std::abs (mixedR));
            s.levelEnvelope = peak > s.levelEnvelope ? peak : s.levelEnvelope * s.levelRelease;
        }
    }
    keepNetworkState (network, s.engine);
}
} // namespace

// The same loop built for each instruction set, with that build's choices
// (LoopBuild.h); each build has every stage inlined into it, so that all of it is
// compiled for that instruction set. The eight-lane
// vectors want registers that wide: in the baseline build the compiler keeps them in
// memory, which makes it the slowest by far (see docs/performance.md).
[[gnu::flatten]] static void renderBaseline (LoopState s, const BlockValues& b, float* l, float* r, int n) noexcept
{
    renderStretches<portableBuild> (s, b, l, r, n);
}

// The wide builds exist on x86-64 alone; other processors run the portable build, whose
// four-lane vectors every vector unit holds (NEON on arm64), with the same bits.
#if VORRA_X86_64_BUILDS
[[gnu::flatten, gnu::target ("avx")]] static void renderAvx (LoopState s, const BlockValues& b, float* l, float* r, int n) noexcept
{
    renderStretches<avxBuild> (s, b, l, r, n);
}

[[gnu::flatten, gnu::target ("avx2")]] static void renderAvx2 (LoopState s, const BlockValues& b, float* l, float* r, int n) noexcept
{
    renderStretches<avx2Build> (s, b, l, r, n);
}

[[gnu::flatten, gnu::target ("avx512f,avx512vl,avx512dq,avx512bw")]] static void renderAvx512 (LoopState s, const BlockValues& b,
                                                                                              float* l, float* r, int n) noexcept
{
    renderStretches<avx512Build> (s, b, l, r, n);
}
#endif

bool canRun (InstructionSet set) noexcept
{
#if VORRA_X86_64_BUILDS
    __builtin_cpu_init(); // may be asked before the library's own constructors have run
    switch (set)
    {
        case InstructionSet::baseline: return true;
        case InstructionSet::avx: return __builtin_cpu_supports ("avx");
        case InstructionSet::avx2: return __builtin_cpu_supports ("avx2");
        case InstructionSet::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                   && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
    }
    return false;
#else
    return set == InstructionSet::baseline;
#endif
}

const char* buildName (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::baseline: return "baseline";
        case InstructionSet::avx: return "avx";
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::avx512: return "avx512";
    }
    return "";
}

InstructionSet bestInstructionSet() noexcept
{
    for (auto set : everyInstructionSet)
        if (canRun (set))
            return set;
    return InstructionSet::baseline;
}

static void renderFullPath (InstructionSet set, const LoopState& s, const BlockValues& b, float* left, float* right, int numSamples) noexcept
{
    switch (set)
    {
#if VORRA_X86_64_BUILDS
        case InstructionSet::avx512: renderAvx512 (s, b, left, right, numSamples); return;
        case InstructionSet::avx2: renderAvx2 (s, b, left, right, numSamples); return;
        case InstructionSet::avx: renderAvx (s, b, left, right, numSamples); return;
#else
        case InstructionSet::avx512:
        case InstructionSet::avx2:
        case InstructionSet::avx:
#endif
        case InstructionSet::baseline: renderBaseline (s, b, left, right, numSamples); return;
    }
}

void catchUpRest (const LoopState& s, const BlockValues& b, int samples) noexcept
{
    restMoveOn (s, b, s.restOwed + samples);
    s.restOwed = 0;
}

int renderSamples (InstructionSet set, const LoopState& s, const BlockValues& b, float* left, float* right, int numSamples, Path path) noexcept
{
    // A silent engine rests until the first sample that brings sound, from which the
    // full path takes over with everything where the full path would have left it.
    int resting = 0;
    if (path == Path::restWhenSilent && engineIsSilent (s.engine, s.silentWrites))
        resting = firstSoundingInput (left, right, numSamples, b);

    // A block that rests whole leaves its samples owed (restOwedLimit); any other block
    // first moves on by what is owed, and by its own samples at rest.
    if (resting == numSamples && s.restOwed < restOwedLimit - numSamples)
        s.restOwed += numSamples;
    else if (s.restOwed + resting > 0)
        catchUpRest (s, b, resting);
    if (resting > 0)
        restMix (s, b, left, right, resting);

    if (resting < numSamples)
        renderFullPath (set, s, b, left + resting, right + resting, numSamples - resting);
    return resting;
}
} // namespace vorra::plugins::kelm
