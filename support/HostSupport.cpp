#include "HostSupport.h"

#include <cmath>

namespace vorra::host
{
using vorra::plugins::kelm::smoothedCount;
using vorra::plugins::kelm::smoothedParameterIds;

namespace
{
using SmoothedValues = std::array<float, smoothedCount>;

SmoothedValues smoothingTargets (VorraAudioProcessor& p)
{
    SmoothedValues targets {};
    for (size_t i = 0; i < smoothedCount; ++i)
        targets[i] = p.apvts.getRawParameterValue (smoothedParameterIds[i])->load();
    return targets;
}
} // namespace

bool setPlainValue (VorraAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return true;
}

long long runUntilSmoothingSettles (VorraAudioProcessor& processor)
{
    vorra::plugins::kelm::Effect::ParameterValues values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = processor.apvts.getRawParameterValue (vorra::plugins::kelm::parameterIds[i])->load();

    juce::ScopedNoDenormals noDenormals; // as around every block the processor renders
    return processor.settle (values);
}

void jumpSmoothingToParameters (VorraAudioProcessor& processor)
{
    const auto targets = smoothingTargets (processor);
    for (size_t i = 0; i < smoothedCount; ++i)
        processor.*smoothedMembers[i] = targets[i];
}
} // namespace vorra::host
