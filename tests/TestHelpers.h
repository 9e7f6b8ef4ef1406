#pragma once

#include "PluginProcessor.h"

#include <memory>
#include <vector>

namespace testing_helpers
{
/** Sets a parameter to a plain value (0..1 in parameter units) as a host would. */
inline void setPlain (VorraAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float plainValue (VorraAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** The processor's state blob, as a host would save it. */
inline juce::MemoryBlock blobOf (VorraAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Puts every smoothed value exactly on its parameter, as after a long glide. */
inline void settleSmoothing (VorraAudioProcessor& p)
{
    p.smoothedSize = plainValue (p, "size");
    p.smoothedGravity = plainValue (p, "gravity");
    p.smoothedDamping = plainValue (p, "damping");
    p.smoothedShimmer = plainValue (p, "shimmer");
    p.smoothedScatter = plainValue (p, "scatter");
    p.smoothedChop = plainValue (p, "chop");
    p.smoothedDrift = plainValue (p, "drift");
    p.smoothedMix = plainValue (p, "mix");
}

inline std::unique_ptr<VorraAudioProcessor> preparedProcessor (double rate = 44100.0, int block = 512)
{
    auto p = std::make_unique<VorraAudioProcessor>();
    p->prepareToPlay (rate, block);
    return p;
}

/** Runs a stereo signal through the processor in blocks of the given size and
    returns the output, left and right. */
struct Stereo
{
    std::vector<float> left, right;
};

inline Stereo run (VorraAudioProcessor& p, const Stereo& input, int blockSize)
{
    Stereo out = input;
    juce::MidiBuffer midi;
    const int total = static_cast<int> (input.left.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        float* channels[] = { out.left.data() + start, out.right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        p.processBlock (buffer, midi);
    }
    return out;
}

inline Stereo silence (size_t n) { return { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) }; }

inline Stereo impulse (size_t n, float left = 1.0f, float right = 1.0f)
{
    auto s = silence (n);
    s.left[0] = left;
    s.right[0] = right;
    return s;
}
} // namespace testing_helpers
