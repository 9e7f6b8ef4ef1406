#pragma once

#include "VoidEngine.h"
#include "WindowMemo.h"

#include <array>
#include <random>

namespace vorra::plugins::kelm
{
// The per-sample stages (EngineStages.h) stay out of the framework adapter.
struct BlockValues;
struct SmoothedControls;

/** The instruction sets the sample loop is built for. Every build computes the same
    operations in the same order and gives the same bits; the wider ones only take
    fewer instructions for them. */
enum class InstructionSet
{
    baseline, // x86-64's SSE2, which every processor the product runs on has
    avx,      // eight float lanes in one register, from 2011 on
    avx2,
    avx512
};

/** Every build, the widest first. */
inline constexpr std::array<InstructionSet, 4> everyInstructionSet { InstructionSet::avx512, InstructionSet::avx2,
                                                                    InstructionSet::avx, InstructionSet::baseline };

/** The widest build the running processor (and its operating system) can run. */
InstructionSet bestInstructionSet() noexcept;

/** Whether the running processor can run a build. */
bool canRun (InstructionSet) noexcept;

/** "baseline", "avx", "avx2" or "avx512". */
const char* buildName (InstructionSet) noexcept;

/** The processor's signal state as the sample loop works on it. */
struct LoopState
{
    VoidEngine& engine;
    std::mt19937& rng;
    std::array<float, 8>& lfoPhases;
    float& chopPhase;
    float& chopGain;
    float& levelEnvelope;
    float levelRelease;
    WindowMemos& windowMemos;
};

/** Renders numSamples samples of both channels in place (left and right may be the
    same channel) with the given build, which the processor must be able to run. */
void renderSamples (InstructionSet, LoopState, const BlockValues&, float* left, float* right, int numSamples) noexcept;
} // namespace vorra::plugins::kelm
