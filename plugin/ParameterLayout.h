#pragma once

#include "FloatParameterSpec.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The parameter table, in the order the parameters are added (row = index), which is
    the order of vorra::plugins::kelm::parameterIds. */
inline const std::vector<vorra::dsp::FloatParameterSpec>& vorraParameterTable()
{
    using namespace vorra::plugins::kelm;
    static const auto table = []
    {
        std::vector<vorra::dsp::FloatParameterSpec> rows;
        for (size_t i = 0; i < parameterCount; ++i)
        {
            const auto& r = parameterRanges[i];
            rows.push_back ({ parameterIds[i], r.name, r.minimum, r.maximum, r.defaultValue, r.skew });
        }
        return rows;
    }();
    return table;
}

/** The table's parameters as the framework's parameter objects: what hosts list,
    automate and store. */
inline juce::AudioProcessorValueTreeState::ParameterLayout vorraParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : vorraParameterTable())
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { spec.id, 1 },
            spec.name,
            juce::NormalisableRange<float> (spec.minimum, spec.maximum, 0.0f, spec.skew, false),
            spec.defaultValue,
            juce::AudioParameterFloatAttributes {}));
    return layout;
}
