#pragma once

// The input and block pattern that both the VST3 test host and the direct render use,
// so their outputs can be compared sample for sample. No JUCE here: the two programs
// link different copies of it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vorra::systest
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int maximumBlockSize = 512;
inline constexpr int totalFrames = 48000 * 3;

/** Irregular block sizes, repeated: a host may hand over any size up to the maximum. */
inline constexpr std::array<int, 7> blockPattern { 512, 17, 256, 1, 480, 64, 333 };

/** Stereo input: an impulse, then a decaying noise burst from a fixed integer
    generator (identical on every machine), then silence for the tail. */
inline void makeInput (std::vector<float>& left, std::vector<float>& right)
{
    left.assign (totalFrames, 0.0f);
    right.assign (totalFrames, 0.0f);
    left[0] = 1.0f;
    right[0] = 1.0f;

    std::uint32_t state = 12345u;
    const auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (static_cast<std::int32_t> (state >> 8) - (1 << 23)) / static_cast<float> (1 << 23);
    };

    float envelope = 0.8f;
    for (int n = 12000; n < 36000; ++n)
    {
        left[static_cast<size_t> (n)] = envelope * next();
        right[static_cast<size_t> (n)] = envelope * next();
        envelope *= 0.9999f;
    }
}

/** Calls render (start, length) for consecutive blocks of the pattern. */
template <typename Render>
void forEachBlock (Render&& render)
{
    size_t k = 0;
    for (int start = 0; start < totalFrames; k = (k + 1) % blockPattern.size())
    {
        const int length = std::min (blockPattern[k], totalFrames - start);
        render (start, length);
        start += length;
    }
}
} // namespace vorra::systest
