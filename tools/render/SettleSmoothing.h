#pragma once

#include "PluginProcessor.h"

#include <array>
#include <cmath>

namespace vorra::render
{
/** Runs a prepared processor over silence, one sample per block, until every smoothed
    control has reached its parameter: within 1e-6 of it, or at the point where one more
    glide step no longer changes it (near 1 a single-precision step of 0.0005 of a small
    distance rounds away, so the glide comes to rest a few 1e-5 short). Returns the
    number of samples run. */
inline long long settleSmoothing (VorraAudioProcessor& p)
{
    auto current = [&p]
    {
        return std::array<float, 8> { p.smoothedSize, p.smoothedGravity, p.smoothedDamping, p.smoothedShimmer,
                                      p.smoothedScatter, p.smoothedChop, p.smoothedDrift, p.smoothedMix };
    };
    std::array<float, 8> targets {};
    const char* ids[] = { "size", "gravity", "damping", "shimmer", "scatter", "chop", "drift", "mix" };
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = p.apvts.getRawParameterValue (ids[i])->load();

    float left = 0.0f, right = 0.0f;
    float* channels[] = { &left, &right };
    juce::MidiBuffer midi;
    long long samples = 0;

    for (auto before = current();; )
    {
        left = right = 0.0f;
        juce::AudioBuffer<float> buffer (channels, 2, 1);
        p.processBlock (buffer, midi);
        ++samples;

        const auto after = current();
        bool settled = true;
        for (size_t i = 0; i < after.size(); ++i)
            settled = settled && (std::abs (after[i] - targets[i]) <= 1.0e-6f || after[i] == before[i]);
        if (settled)
            return samples;
        before = after;
    }
}
} // namespace vorra::render
