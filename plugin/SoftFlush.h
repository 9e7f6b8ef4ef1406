#pragma once

#include "FloatVectors.h"

#include <cfloat>
#include <cmath>

namespace vorra::plugins::kelm
{
/*  The sound is defined with denormal results flushed to zero: the processor turns the
    processor's flush-to-zero mode on around every block (x86-64's and arm64's alike).
    WebAssembly has no such mode, so its build flushes in software, at the operations
    whose results can fall below the smallest normal float while the sound is still
    heard (the chop gate's glide towards a closed gate, and what the closed gate lets
    through), and at what the networks keep, so that a dying tail reaches +0 and rests
    as it does in the plug-in, instead of lingering in denormals that every processor
    computes slowly. Deep in such a tail, below about 2e-31 (600 dB down), an operation
    within a sample can still round a last bit differently from the flushed one.
    Elsewhere `flushed` and its kin are nothing at all. */
#if defined(__wasm__)
inline constexpr bool flushesInSoftware = true;
#else
inline constexpr bool flushesInSoftware = false;
#endif

/** x, or a zero of its sign when it is denormal, as the flush-to-zero mode gives it. */
[[gnu::always_inline]] inline float flushed (float x) noexcept
{
    if constexpr (flushesInSoftware)
        return std::fabs (x) < FLT_MIN ? std::copysign (0.0f, x) : x;
    else
        return x;
}
/** flushed, lane by lane. */
template <typename Floats>
[[gnu::always_inline]] inline Floats flushedLanes (Floats x) noexcept
{
    if constexpr (flushesInSoftware)
    {
        using namespace vorra::dsp::detail;
        using Bits = typename LaneTypes<Floats>::Bits;
        const Bits bits = reinterpret<Bits> (x);
        const Bits magnitude = bits & 0x7fffffffu;
        const Bits keep = magnitude >= 0x00800000u ? ~Bits {} : Bits {} + 0x80000000u; // FLT_MIN's bits
        return reinterpret<Floats> (bits & keep);
    }
    else
    {
        return x;
    }
}

/** flushed (a * b), without forming a denormal on the way: a processor takes many
    times longer over an operation whose result is denormal, and a closed chop gate
    makes such products on every sample. Two floats' product is exact in double
    precision, so its rounding to float is the float product's. */
[[gnu::always_inline]] inline float flushedProduct (float a, float b) noexcept
{
    if constexpr (flushesInSoftware)
    {
        const double product = static_cast<double> (a) * static_cast<double> (b);
        return std::fabs (product) < static_cast<double> (FLT_MIN) ? std::copysign (0.0f, static_cast<float> (product))
                                                                     : static_cast<float> (product);
    }
    else
    {
        return a * b;
    }
}
} // namespace vorra::plugins::kelm
