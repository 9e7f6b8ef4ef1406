#include "Effect.h"
#include "Voicing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorra::plugins::kelm
{
namespace
{
void makeSilent (std::vector<float>& buffer, size_t length)
{
    buffer.resize (length); // keeps its storage when already large enough
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

bool isPrepared (const VoidEngine& e)
{
    return e.leftDelayLines[0].size() == static_cast<size_t> (delayLineLength);
}

void silenceGrains (VoidEngine& e)
{
    e.leftGrains.fill ({});
    e.rightGrains.fill ({});
}

std::uint32_t bitsOfValue (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

int nextPowerOfTwo (int n)
{
    int power = 1;
    while (power < n)
        power *= 2;
    return power;
}

/** The meter falls by 60 dB (to meterFloor of a held peak) in meterReleaseSeconds. */
constexpr float meterFloor = 0.001f;
constexpr float meterReleaseSeconds = 0.3f;
} // namespace

Effect::Effect() noexcept
{
    for (size_t i = 0; i < parameterCount; ++i)
        lastFiniteValues[i] = parameterRanges[i].defaultValue;
    restartSmoothing();
}

void Effect::prepare (double sampleRate)
{
    // Everything that moves starts again but the random generator, which runs on: the
    // draws of samples still owed are drawn first.
    catchUp();
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        currentSampleRate = sampleRate;
    const auto sr = static_cast<float> (currentSampleRate);
    levelRelease = std::pow (meterFloor, 1.0f / (meterReleaseSeconds * sr));

    for (size_t i = 0; i < 4; ++i)
    {
        makeSilent (engine.leftDelayLines[i], delayLineLength);
        makeSilent (engine.rightDelayLines[i], delayLineLength);
        engine.leftWriteIndices[i] = engine.rightWriteIndices[i] = 0;
        engine.leftDampStates[i] = engine.rightDampStates[i] = 0.0f;
    }
    lfoPhases = lfoStartPhases;

    makeSilent (engine.leftShimmerBuffer, shimmerLength);
    makeSilent (engine.rightShimmerBuffer, shimmerLength);
    engine.leftShimmerWrite = engine.rightShimmerWrite = 0;
    engine.shimmerPhases = shimmerStartPhases;

    // A row per head, and room for a whole grain in one row.
    windowMemos.shimmer.resize (4, shimmerLength);
    windowMemos.grains.resize (1, nextPowerOfTwo (static_cast<int> (longestGrainSeconds * sr)));
    windowMemos.grainWalk.resize (static_cast<int> (longestGrainSeconds * sr) + 64); // past the longest grain's steps
    chopGlides.prepare();

    makeSilent (engine.leftScatterBuffer, scatterLength);
    makeSilent (engine.rightScatterBuffer, scatterLength);

    engine.grainCountdown = 0.0f;
    chopPhase = chopGain = 0.0f;
    engine.scatterWriteIndex = 0;
    silenceGrains (engine);

    restartSmoothing();

    levelEnvelope = 0.0f;
    silentWrites = longestRing; // every ring and damping state was just cleared to +0
}

void Effect::release() noexcept
{
    catchUp(); // what moved on before the release (a grain drawn, then silenced) moves on first
    for (auto* lines : { &engine.leftDelayLines, &engine.rightDelayLines })
        for (auto& line : *lines)
            std::fill (line.begin(), line.end(), 0.0f);
    engine.leftDampStates.fill (0.0f);
    engine.rightDampStates.fill (0.0f);

    for (auto* buffer : { &engine.leftShimmerBuffer, &engine.rightShimmerBuffer,
                          &engine.leftScatterBuffer, &engine.rightScatterBuffer })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    levelEnvelope = 0.0f;
    silenceGrains (engine);
    silentWrites = longestRing;
}

const Effect::ParameterValues& Effect::keepFinite (const ParameterValues& values) noexcept
{
    for (size_t i = 0; i < parameterCount; ++i)
        if (std::isfinite (values[i]))
            lastFiniteValues[i] = values[i];
    return lastFiniteValues;
}

const BlockValues& Effect::glideAndVoice (const ParameterValues& targets, bool freeze) noexcept
{
    // The block's values are a function of the smoothed controls, freeze and the rate
    // alone. Once the glide has settled, block after block asks for the same, so they
    // are kept with what they came from, compared bit for bit: kept values are only
    // used where computing them again would give the same bits. Everything here is
    // stored and compared a float at a time, as the host's values arrive: a wide read
    // of floats just stored one by one stalls the processor.
    auto& memo = blockValuesMemo;
    const auto sampleRate = static_cast<float> (currentSampleRate);
    bool same = memo.freeze == freeze && memo.sampleRate == sampleRate;
    for (size_t i = 0; i < smoothedCount; ++i)
    {
        // Each glides 0.0005 of the way per block: a time constant of about 2000 blocks.
        float& smoothed = this->*effectSmoothedMembers[i];
        smoothed = smoothed + 0.0005f * (targets[i] - smoothed);
        same = same && std::memcmp (&smoothed, &memo.controls[i], sizeof smoothed) == 0;
        memo.controls[i] = smoothed;
    }
    glideStandsStill = same;
    if (! same)
    {
        // Samples still owed rested under the values about to be replaced.
        catchUp();
        static_assert (sizeof (SmoothedControls) == sizeof (memo.controls), "the controls in the smoothed members' order");
        SmoothedControls controls;
        std::memcpy (&controls, memo.controls.data(), sizeof controls);
        memo.freeze = freeze;
        memo.sampleRate = sampleRate;
        memo.values = computeBlockValues (controls, freeze, sampleRate);
    }
    return memo.values;
}

void Effect::restartSmoothing() noexcept
{
    glideStandsStill = false;
    for (size_t i = 0; i < smoothedCount; ++i)
        this->*effectSmoothedMembers[i] = smoothingRestartValues[i];
}

void Effect::process (const ParameterValues& values, float* left, float* right, int numSamples) noexcept
{
    // Given the values of the last block while the glide stands still, the targets, the
    // glide and the block's values are the last block's: the values are compared bit for
    // bit, and a glide that did not move keeps still towards the same targets. (The
    // smoothed members are compared too, as the tests set them directly.) The values
    // are read a float at a time, as the host's were just stored: a wide read of them
    // would stall the processor.
    bool changed = false;
    for (size_t i = 0; i < parameterCount && ! changed; ++i)
        changed = bitsOfValue (values[i]) != bitsOfValue (lastValuesGiven[i]);
    std::uint32_t moved = 0;
    for (size_t i = 0; i < smoothedCount; ++i)
        moved |= bitsOfValue (this->*effectSmoothedMembers[i]) ^ bitsOfValue (blockValuesMemo.controls[i]);
    const bool asLastBlock = glideStandsStill && ! changed && moved == 0;
    if (! asLastBlock)
    {
        lastValuesGiven = values;
        glideStandsStill = false;
    }
    const auto& targets = asLastBlock ? lastFiniteValues : keepFinite (values);
    const bool freeze = targets[freezeIndex] > 0.5f;

    // No host sends a block before preparing, but one that did would find the
    // engine's buffers empty: until prepared the block passes through dry.
    if (numSamples <= 0 || ! isPrepared (engine))
        return;

    const auto& block = asLastBlock ? blockValuesMemo.values : glideAndVoice (targets, freeze);

    samplesAtRest += static_cast<std::uint64_t> (renderSamples (instructionSet, loopState(), block, left, right, numSamples, path));
}

void Effect::catchUp() noexcept
{
    if (restOwed > 0)
        catchUpRest (loopState(), blockValuesMemo.values);
}

LoopState Effect::loopState() noexcept
{
    return { engine, rng, lfoPhases, chopPhase, chopGain, levelEnvelope, levelRelease, windowMemos, chopGlides, silentWrites, restOwed };
}

long long Effect::settle (const ParameterValues& values) noexcept
{
    const auto targets = keepFinite (values);
    auto smoothedNow = [this]
    {
        std::array<float, smoothedCount> now {};
        for (size_t i = 0; i < smoothedCount; ++i)
            now[i] = this->*effectSmoothedMembers[i];
        return now;
    };

    long long samples = 0;
    for (auto before = smoothedNow();;)
    {
        float left = 0.0f, right = 0.0f;
        process (targets, &left, &right, 1);
        ++samples;

        const auto after = smoothedNow();
        bool settled = true;
        for (size_t i = 0; i < smoothedCount; ++i)
            settled = settled && (std::abs (after[i] - targets[i]) <= 1.0e-6f || after[i] == before[i]);
        if (settled)
            return samples;
        before = after;
    }
}
} // namespace vorra::plugins::kelm
