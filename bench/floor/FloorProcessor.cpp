// The floor: a plug-in that does nothing, on the framework exactly as the product runs
// on it (the same adaptations, the same nine parameters, the same stereo buses). Through
// a host path it costs what every block costs before any effect's own work: the host's
// call, the client's lock, buffer copies and parameter reads. scripts/bench-hosts.sh
// runs it beside the product at rest, so the product's figures read against it.

#include "ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class FloorProcessor final : public juce::AudioProcessor
{
public:
    FloorProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, "PARAMETERS", vorraParameterLayout())
    {
    }

    const juce::String getName() const override { return "Vorra Floor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The block passes through as it came.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

private:
    juce::AudioProcessorValueTreeState parameters;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FloorProcessor();
}
