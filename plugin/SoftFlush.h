#pragma once

#include <cfloat>
#include <cmath>

namespace vorra::plugins::kelm
{
/*  The sound is defined with denormal results flushed to zero: the processor turns the
    processor's flush-to-zero mode on around every block (x86-64's and arm64's alike).
    WebAssembly has no such mode, so its build flushes in software, at the operations
    whose results can fall below the smallest normal float while the sound is still
    heard: the chop gate's glide towards a closed gate, and what the closed gate lets
    through. Elsewhere `flushed` is nothing at all. */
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
