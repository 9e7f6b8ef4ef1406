#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/*  The damping filter's coefficient, exp (-2 pi cutoff / rate), once a block.

    The sound is defined by glibc's expf on x86-64, which binds its FMA build on every
    processor the wide sample loops run on: x = (k + r) ln 2 / 32, exp x = 2^(k/32) 2^(r/32),
    2^(k/32) from a table of 32 and a power of two, 2^(r/32) from a cubic, all in double
    precision and rounded once to float at the end. Other C libraries (MinGW's, the
    Windows runtime's) round a few arguments the other way, so the engine takes this
    copy of those steps instead, with each fused multiply-add written as std::fma (a
    single rounding on every platform, in hardware or not).

    It gives glibc's bits for every float: tests/exact-math compares all 2^32 against
    the library on x86-64 Linux and against recorded checksums everywhere else. */

namespace vorra::dsp
{
namespace detail
{
    /** 2^(i/32) rounded to double, less i in the exponent's lowest bits, so that adding
        k to the exponent of entry k % 32 makes 2^(k/32). */
    inline constexpr std::uint64_t twoToTheThirtySeconds[32] {
        0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
        0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
        0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
        0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
        0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
        0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
        0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
        0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
    };
} // namespace detail

/** expf (x), bit for bit as glibc's on x86-64 Linux, for every float x. */
inline float expExact (float x) noexcept
{
    // Beyond these the result is +infinity or +0 (and NaN stays NaN).
    constexpr float largest = 0x1.62e42ep6f, smallest = -0x1.9fe368p6f;
    if (! (x <= largest && x >= smallest))
    {
        if (std::isnan (x))
            return x;
        return x > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
    }

    constexpr double thirtySecondsPerLn2 = 0x1.71547652b82fep+0 * 32;
    constexpr double roundingShift = 0x1.8p+52; // adding it leaves the nearest integer in the low bits
    constexpr double c0 = 0x1.c6af84b912394p-5 / 32 / 32 / 32, c1 = 0x1.ebfce50fac4f3p-3 / 32 / 32,
                     c2 = 0x1.62e42ff0c52d6p-1 / 32;

    // x 32 / ln 2 = k + r, with k an integer and |r| <= 1/2.
    const double xd = x;
    double kd = std::fma (thirtySecondsPerLn2, xd, roundingShift);
    std::uint64_t ki;
    std::memcpy (&ki, &kd, sizeof ki);
    kd -= roundingShift;
    const double r = std::fma (thirtySecondsPerLn2, xd, -kd);

    // 2^(k/32): the table's entry with k added to its exponent.
    const std::uint64_t scaleBits = detail::twoToTheThirtySeconds[ki % 32] + (ki << 47);
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);

    const double r2 = r * r;
    const double z = std::fma (c0, r, c1);
    const double y = std::fma (z, r2, std::fma (c2, r, 1.0));
    return static_cast<float> (y * scale);
}
} // namespace vorra::dsp
