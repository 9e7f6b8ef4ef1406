#pragma once

#include <juce_core/juce_core.h>

namespace vorra::dsp
{
/** One float parameter, described declaratively; the processor builds its
    parameter layout from a table of these. */
struct FloatParameterSpec
{
    juce::String id;
    juce::String name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
};
} // namespace vorra::dsp
