#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VorraAudioEditor : public juce::AudioProcessorEditor
{
public:
    explicit VorraAudioEditor (VorraAudioProcessor& processor);
    void paint (juce::Graphics&) override;

private:
    VorraAudioProcessor& processorRef;
};
