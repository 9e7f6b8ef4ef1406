#pragma once

#include "Parameters.h"
#include "SampleLoop.h"
#include "VoidEngine.h"
#include "Voicing.h"
#include "WindowMemo.h"

#include <array>
#include <cstdint>
#include <random>

namespace vorra::plugins::kelm
{
/** The effect without the framework: its whole signal state and the steps that move
    it. The plug-in's processor is one of these behind the framework's glue; the
    browser page runs one as it is. Every step gives the same bits wherever it runs,
    with denormal results flushed to zero while a block runs: the plug-in's processor
    turns the processor's flush-to-zero mode on around each block, and WebAssembly's
    build flushes in software (SoftFlush.h). */
struct Effect
{
    using ParameterValues = std::array<float, parameterCount>;

    Effect() noexcept;

    /** Sizes and clears every buffer for a sample rate and restarts the glide. A rate
        of zero, below zero or not finite keeps the last good one (44100 Hz before any),
        as it would make every coefficient NaN. */
    void prepare (double sampleRate);

    /** Silences what the sound passes through; positions, phases and the glide go on. */
    void release() noexcept;

    /** Renders one block in place (left and right may be the same channel), with the
        parameters' values as read at its head: the eight that glide move 0.0005 of the
        way towards theirs, and freeze switches at once. Until prepared the block passes
        through dry. */
    void process (const ParameterValues& values, float* left, float* right, int numSamples) noexcept;

    /** Runs one-sample blocks of silence until the glide has reached the values given
        (to within 1e-6, or where a step no longer moves it), so that they are in force
        from the next sample on. Returns how many samples that took. */
    long long settle (const ParameterValues& values) noexcept;

    /** Moves on what blocks that rested whole have left owed (restOwed), so that every
        member below reads as after the last sample. Blocks catch up by themselves as
        they need to; this is for reading the state between blocks. */
    void catchUp() noexcept;

    VoidEngine engine;
    std::mt19937 rng { 42 };
    float chopPhase = 0.0f;
    float chopGain = 0.0f;
    std::array<float, 8> lfoPhases {};
    // The eight gliding parameters, smoothed once per block (effectSmoothedMembers
    // below gives their order); construction and every preparation start them at
    // smoothingRestartValues.
    float smoothedSize {}, smoothedGravity {}, smoothedDamping {}, smoothedShimmer {};
    float smoothedScatter {}, smoothedChop {}, smoothedDrift {}, smoothedMix {};
    double currentSampleRate = 44100.0;
    float levelEnvelope = 0.0f;
    float levelRelease = 0.9998f;
    // The build of the sample loop this effect runs: the widest the processor can.
    InstructionSet instructionSet = bestInstructionSet();
    // How many samples in a row have stored +0 into every ring (SampleLoop.h).
    std::int32_t silentWrites = 0;
    // Whether blocks may rest while the engine is silent: always, but for the tests and
    // benchmarks that hold the rest path against the full path.
    Path path = Path::restWhenSilent;
    // How many samples have taken the rest path, for those tests and benchmarks.
    std::uint64_t samplesAtRest = 0;
    // Samples at rest whose phases and positions are not moved on yet (LoopState).
    std::int32_t restOwed = 0;

private:
    /** The last finite value given for each parameter, starting at the defaults. A
        host or modulator can hand a parameter NaN or an infinity; the block then
        keeps the last good target instead, so nothing non-finite reaches the
        smoothing or the engine. */
    ParameterValues lastFiniteValues {};

    /** The values the last block was given, and whether its glide stood still (the
        smoothed controls, freeze and the rate all as the block before): the next block
        given the same values then has the same targets, glide and block values. */
    ParameterValues lastValuesGiven {};
    bool glideStandsStill = false;

    /** The windows the sample loop keeps by their phase, sized while preparing. */
    WindowMemos windowMemos;
    /** The chop gate's glides the rest path keeps, sized while preparing. */
    ChopGlides chopGlides;

    /** The last block's values and the smoothed controls they were computed from. */
    struct BlockValuesMemo
    {
        std::array<float, smoothedCount> controls {};
        bool freeze = false;
        float sampleRate = 0.0f; // no rate: nothing computed yet
        BlockValues values;
    } blockValuesMemo;

    LoopState loopState() noexcept;
    const ParameterValues& keepFinite (const ParameterValues& values) noexcept;
    /** Moves the glide on by a block and gives the block's values. */
    const BlockValues& glideAndVoice (const ParameterValues& targets, bool freeze) noexcept;
    void restartSmoothing() noexcept;
};

/** The smoothed members in parameter order: parameter i glides in effectSmoothedMembers[i]. */
inline constexpr std::array<float Effect::*, smoothedCount> effectSmoothedMembers {
    &Effect::smoothedSize,    &Effect::smoothedGravity, &Effect::smoothedDamping, &Effect::smoothedShimmer,
    &Effect::smoothedScatter, &Effect::smoothedChop,    &Effect::smoothedDrift,   &Effect::smoothedMix
};
} // namespace vorra::plugins::kelm
