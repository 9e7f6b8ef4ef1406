#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Bit patterns of floats and the comparison the exhaustive checks make.

inline float floatFromBits (std::uint32_t u)
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

inline std::uint32_t bitsOf (float f)
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

/** The same bits, or both NaN. */
inline bool sameResult (float expected, float actual)
{
    return std::isnan (expected) ? std::isnan (actual) : bitsOf (expected) == bitsOf (actual);
}

/*  The reference for the engine's maths is glibc on x86-64 Linux: its bits define the
    sound. There the sweeps compare every result with the library's. Every other
    platform's library rounds some arguments differently, so there a sweep compares a
    checksum of all its results with the one recorded from the reference. */
#if defined(__x86_64__) && defined(__linux__) && defined(__GLIBC__)
inline constexpr bool libraryIsTheReference = true;
#else
inline constexpr bool libraryIsTheReference = false;
#endif

/** FNV-1a over results in the order given, every NaN counted as the same pattern. */
struct ResultChecksum
{
    std::uint64_t value = 14695981039346656037ull;

    void add (float result)
    {
        value = (value ^ (std::isnan (result) ? 0x7fc00000u : bitsOf (result))) * 1099511628211ull;
    }
};

/** One checksum of a sweep taken in two halves, the first half's first. Each half
    keeps its checksum in a variable of its own while it runs and hands it over at the
    end: kept side by side in one array, the two would share a cache line, which the
    cores would pass to and fro on every result (the sweeps took twice as long). */
inline std::uint64_t combined (const ResultChecksum& first, const ResultChecksum& second)
{
    return first.value * 1099511628211ull ^ second.value;
}

/** One sweep's (or one half's) results: each against the library where the library is
    the reference, and all of them into the checksum that decides everywhere. */
struct ReferenceCheck
{
    ResultChecksum checksum;

    /** False when the result differs from the reference library's. A result that the
        engine's maths hands to the local library (`local`) is left out of the checksum. */
    bool matches (float (*library) (float), float argument, float result, bool local = false)
    {
        checksum.add (local ? 0.0f : result);
        return ! libraryIsTheReference || sameResult (library (argument), result);
    }
};

/** Whether the sines and cosines leave an argument to the local library (16 and beyond,
    infinities, NaNs: arguments the engine never passes). */
inline bool sinCosOfTheLibrary (float x) { return (bitsOf (x) & 0x7fffffffu) >= 0x41800000u; }
