#include "PluginEditor.h"

VorraAudioEditor::VorraAudioEditor (VorraAudioProcessor& processor)
    : AudioProcessorEditor (processor), processorRef (processor)
{
    setSize (860, 440);
}

void VorraAudioEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }
