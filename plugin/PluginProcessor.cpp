/*
 * Connects the effect's engine to the plugin host. Each audio block takes one snapshot of the
 * parameters from atomics, hands it to the inherited process together with the channel pointers,
 * then publishes the resulting level in outputLevel, the copy the editor's meter reads. Starting
 * and stopping playback set that level back to 0. Saved state travels separately, as the parameter
 * tree written to binary XML and read back through readStateBlob.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "StateBlob.h"

#include <algorithm>

using namespace vorra::plugins::kelm;

//==============================================================================
VorraAudioProcessor::VorraAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", vorraParameterLayout())
{
    // Slot i must stay tied to parameterIds[i], since readParameters copies the slots by index
    // into what process receives.
    for (size_t i = 0; i < parameterCount; ++i)
        parameterValues[i] = apvts.getRawParameterValue (parameterIds[i]);
}

VorraAudioProcessor::~VorraAudioProcessor() = default;

const juce::String VorraAudioProcessor::getName() const { return "Vorra Kelm"; }
double VorraAudioProcessor::getTailLengthSeconds() const { return 10.0; }
bool VorraAudioProcessor::acceptsMidi() const { return false; }
bool VorraAudioProcessor::producesMidi() const { return false; }
bool VorraAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VorraAudioProcessor::createEditor() { return new VorraAudioEditor (*this); }
bool VorraAudioProcessor::hasEditor() const { return true; }

int VorraAudioProcessor::getNumPrograms() { return 1; }
int VorraAudioProcessor::getCurrentProgram() { return 0; }
void VorraAudioProcessor::setCurrentProgram (int) {}
const juce::String VorraAudioProcessor::getProgramName (int) { return {}; }
void VorraAudioProcessor::changeProgramName (int, const juce::String&) {}

bool VorraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout without a bus gives an empty set, which can't equal stereo. Mono in and out match
    // each other but still fail the second test.
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainInputChannelSet();
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainOutputChannelSet();
    return input == output && output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VorraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState(); // flushes pending values under the state's lock
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VorraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A blob that yields no valid tree leaves the current parameters as they are.
    if (auto tree = readStateBlob (data, sizeInBytes); tree.isValid())
        apvts.replaceState (tree);
}

//==============================================================================
void VorraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    prepare (sampleRate);
    outputLevel.store (0.0f, std::memory_order_relaxed);
}

void VorraAudioProcessor::releaseResources()
{
    release();
    outputLevel.store (0.0f, std::memory_order_relaxed);
}

Effect::ParameterValues VorraAudioProcessor::readParameters() const noexcept
{
    Effect::ParameterValues values {};
    // Relaxed order is enough because each value stands alone; a snapshot may mix values from
    // before and after a change to several parameters.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValues[i] != nullptr ? parameterValues[i]->load (std::memory_order_relaxed) : 0.0f;
    return values;
}

void VorraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // With stereo in and out this runs zero times (2 < 2); the bound by numChannels keeps it
    // inside a smaller buffer.
    for (auto ch = getTotalNumInputChannels(); ch < std::min (getTotalNumOutputChannels(), numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto values = readParameters();
    if (numChannels == 0)
    {
        // Returning here leaves outputLevel at its last value.
        process (values, nullptr, nullptr, 0); // the parameters are read all the same
        return;
    }

    float* left = buffer.getWritePointer (0);
    // With one channel both pointers are the same, so in-place work must not be applied twice;
    // restMix compares them for that reason.
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : left;
    process (values, left, right, numSamples);
    outputLevel.store (levelEnvelope, std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorraAudioProcessor();
}
