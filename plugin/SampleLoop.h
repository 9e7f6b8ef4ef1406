#pragma once

#include "ChopGlides.h"
#include "VoidEngine.h"
#include "WindowMemo.h"

#include <array>
#include <cstdint>
#include <random>

namespace vorra::plugins::kelm
{
// The per-sample stages (the *Stage.h files) stay out of the framework adapter.
struct BlockValues;
struct SmoothedControls;

/** Whether the sample loop has its x86-64 builds (AVX, AVX2, AVX-512) beside the portable one. */
#if defined(__x86_64__) || defined(_M_X64)
    #define VORRA_X86_64_BUILDS 1
#else
    #define VORRA_X86_64_BUILDS 0
#endif

/** The instruction sets the sample loop is built for. Every build computes the same
    operations in the same order and gives the same bits; the wider ones only take
    fewer instructions for them. */
enum class InstructionSet
{
    baseline, // the portable build: x86-64's SSE2, which every x86-64 processor has, or any other processor's vectors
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
    ChopGlides& chopGlides;
    // How many samples in a row have stored +0 into every ring, counted up to
    // longestRing; with the damping states at +0 too, the engine is silent (RestStage.h).
    std::int32_t& silentWrites;
    // Samples that rested whole blocks and whose movement is still owed: what moves
    // without a signal is moved on for them later, all together (restOwedLimit in
    // RestStage.h), with the block values they rested under.
    std::int32_t& restOwed;
};

/** Whether a block may take the rest path while the engine is silent. The full path
    alone is there for the tests and benchmarks that hold the two side by side. */
enum class Path
{
    restWhenSilent,
    alwaysFull
};

/** Renders numSamples samples of both channels in place (left and right may be the
    same channel) with the given build, which the processor must be able to run.
    Returns how many of them, from the first on, took the rest path. */
int renderSamples (InstructionSet, const LoopState&, const BlockValues&, float* left, float* right, int numSamples, Path) noexcept;

/** Moves on by the samples owed (LoopState::restOwed) and `samples` more at rest, with
    the block values the owed samples rested under, and owes nothing after. */
void catchUpRest (const LoopState&, const BlockValues&, int samples = 0) noexcept;
} // namespace vorra::plugins::kelm
