#pragma once

#include <cstddef>

namespace vorra::plugins::kelm
{
/*  What each build of the sample loop does its own way. Every build computes the same
    operations in the same order and gives the same bits (the golden hashes hold every
    build to that); these choices only decide how the work is laid into the build's
    registers, each kept because it measured faster there (docs/performance.md). The
    stages read their choices from here: to retune a build, change its row. */
struct LoopBuild
{
    std::size_t registerLanes; // floats to a vector register: 4, 8 or 16
    std::size_t integerLanes;  // 32-bit integers to one: 4 before AVX2

    // The modulation's phases advance by the addition alone while the sum stays in
    // (-1, 1). Needs a vector's lanes tested in a register: the plain build tests them
    // through memory, which cost it 5 to 8 % more than the shorter chain saved.
    bool modulationSkipsTheWrap;
    // The same for the shimmer heads' phases, whose test takes integer lanes: with four
    // of them to a register (AVX) it does not pay.
    bool shimmerSkipsTheWrap;
    // A stretch reads its lines as runs of neighbouring samples, turned eight by eight
    // into one vector a sample: AVX2 gains 3 to 8 %, AVX 1 to 2 %; the plain build lost
    // 4 to 8 % to the turning.
    bool linesReadInRuns;
    // The saturator's tanh takes two samples at once in sixteen lanes (AVX-512).
    bool tanhTwoSamplesPerVector;
    // The tanh a step per pass over the stretch: four passes pay where eight lanes of
    // every kind fit a register (AVX2); elsewhere the state kept between passes costs
    // more than they save, so two.
    std::size_t tanhPasses;
    // Both shimmer voices two samples at a time while heard throughout: their slots are
    // eight-lane integer steps, which want AVX2's integer registers.
    bool shimmerVoicesInPairs;
    // Between grain starts a stretch's grains are rendered slot by slot along time:
    // with four integer lanes to a register (AVX) that cost 15 %.
    bool grainsAlongTime;
};

//                                       register integer  modulation shimmer   lines    tanh two  tanh    shimmer  grains
//                                       lanes    lanes    skips wrap skips wrap in runs  samples   passes  pairs    along time
inline constexpr LoopBuild plainBuild  {  4,       4,      false,     false,     false,   false,    2,      false,   false };
inline constexpr LoopBuild avxBuild    {  8,       4,      true,      false,     true,    false,    2,      false,   false };
inline constexpr LoopBuild avx2Build   {  8,       8,      true,      true,      true,    false,    4,      true,    true };
inline constexpr LoopBuild avx512Build { 16,      16,      true,      true,      true,    true,     2,      true,    true };
// WebAssembly's four-lane vectors (the page's build): as the plain build, but the grains
// along time, which renders 30 % faster there.
inline constexpr LoopBuild wasmBuild   {  4,       4,      false,     false,     false,   false,    2,      false,   true };

/** The portable build's row: the plain one, or WebAssembly's where the loop is built for it. */
#if defined(__wasm__)
inline constexpr const LoopBuild& portableBuild = wasmBuild;
#else
inline constexpr const LoopBuild& portableBuild = plainBuild;
#endif
} // namespace vorra::plugins::kelm
