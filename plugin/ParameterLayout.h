#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The nine parameters as the framework's parameter objects, in parameterIds' order:
    what hosts list, automate and store. */
inline juce::AudioProcessorValueTreeState::ParameterLayout vorraParameterLayout()
{
    using namespace vorra::plugins::kelm;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (size_t i = 0; i < parameterCount; ++i)
    {
        const auto& range = parameterRanges[i];
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { parameterIds[i], 1 },
            range.name,
            juce::NormalisableRange<float> (range.minimum, range.maximum, 0.0f, range.skew, false),
            range.defaultValue,
            juce::AudioParameterFloatAttributes {}));
    }
    return layout;
}
