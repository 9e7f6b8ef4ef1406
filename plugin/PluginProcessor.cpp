#include "PluginProcessor.h"
#include "Voicing.h"
#include "PluginEditor.h"
#include "StateBlob.h"

#include <algorithm>

using namespace vorra::plugins::kelm;

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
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

void makeSilent (std::vector<float>& buffer, size_t length)
{
    buffer.resize (length); // keeps its storage when already large enough
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

bool isPrepared (const VoidEngine& e)
{
    return e.leftDelayLines[0].size() == static_cast<size_t> (delayLineLength);
}

void silenceGrains (VoidEngine& e)
{
    e.leftGrains.fill ({});
    e.rightGrains.fill ({});
}
} // namespace

const std::vector<vorra::dsp::FloatParameterSpec>& vorraParameterTable()
{
    static const std::vector<vorra::dsp::FloatParameterSpec> table {
        { ID::size, "Size", 0.0f, 1.0f, 0.5f, 0.6f },
        { ID::gravity, "Gravity", 0.0f, 1.0f, 0.72f, 1.0f },
        { ID::damping, "Damping", 0.0f, 1.0f, 0.45f, 1.0f },
        { ID::shimmer, "Shimmer", 0.0f, 1.0f, 0.0f, 1.0f },
        { ID::scatter, "Scatter", 0.0f, 1.0f, 0.0f, 1.0f },
        { ID::chop, "Chop", 0.0f, 1.0f, 0.0f, 1.0f },
        { ID::drift, "Drift", 0.0f, 1.0f, 0.0f, 1.0f },
        { ID::mix, "Mix", 0.0f, 1.0f, 0.5f, 1.0f },
        { ID::freeze, "Freeze", 0.0f, 1.0f, 0.0f, 1.0f },
    };
    return table;
}

//==============================================================================
VorraAudioProcessor::VorraAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", makeParameterLayout())
{
    const auto& table = vorraParameterTable();
    for (size_t i = 0; i < parameterCount; ++i)
    {
        parameterValues[i] = apvts.getRawParameterValue (table[i].id);
        lastFiniteValues[i] = table[i].defaultValue;
    }
    restartSmoothing();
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
    if (auto tree = readStateBlob (data, sizeInBytes); tree.isValid())
        apvts.replaceState (tree);
}

//==============================================================================
/** The meter falls by 60 dB (to meterFloor of a held peak) in meterReleaseSeconds. */
constexpr float meterFloor = 0.001f;
constexpr float meterReleaseSeconds = 0.3f;

void VorraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A rate of zero, below zero or not finite would make every coefficient NaN:
    // such a call keeps the last good rate (44100 Hz before any) and prepares as usual.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        currentSampleRate = sampleRate;
    const auto sr = static_cast<float> (currentSampleRate);
    levelRelease = std::pow (meterFloor, 1.0f / (meterReleaseSeconds * sr));

    for (size_t i = 0; i < 4; ++i)
    {
        makeSilent (engine.leftDelayLines[i], delayLineLength);
        makeSilent (engine.rightDelayLines[i], delayLineLength);
        engine.leftWriteIndices[i] = engine.rightWriteIndices[i] = 0;
        engine.leftDampStates[i] = engine.rightDampStates[i] = 0.0f;
    }
    lfoPhases = lfoStartPhases;

    makeSilent (engine.leftShimmerBuffer, shimmerLength);
    makeSilent (engine.rightShimmerBuffer, shimmerLength);
    engine.leftShimmerWrite = engine.rightShimmerWrite = 0;
    engine.shimmerPhases = shimmerStartPhases;

    // A row per head, and room for a whole grain in one row.
    windowMemos.shimmer.resize (4, shimmerLength);
    windowMemos.grains.resize (1, juce::nextPowerOfTwo (static_cast<int> (longestGrainSeconds * sr)));
    windowMemos.grainWalk.resize (static_cast<int> (longestGrainSeconds * sr) + 64); // past the longest grain's steps

    makeSilent (engine.leftScatterBuffer, scatterLength);
    makeSilent (engine.rightScatterBuffer, scatterLength);

    engine.grainCountdown = 0.0f;
    chopPhase = chopGain = 0.0f;
    engine.scatterWriteIndex = 0;
    silenceGrains (engine);

    restartSmoothing();

    levelEnvelope = 0.0f;
    outputLevel.store (0.0f, std::memory_order_relaxed);
    silentWrites = longestRing; // every ring and damping state was just cleared to +0
}

void VorraAudioProcessor::releaseResources()
{
    for (auto* lines : { &engine.leftDelayLines, &engine.rightDelayLines })
        for (auto& line : *lines)
            std::fill (line.begin(), line.end(), 0.0f);
    engine.leftDampStates.fill (0.0f);
    engine.rightDampStates.fill (0.0f);

    for (auto* buffer : { &engine.leftShimmerBuffer, &engine.rightShimmerBuffer,
                          &engine.leftScatterBuffer, &engine.rightScatterBuffer })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    levelEnvelope = 0.0f;
    silenceGrains (engine);
    outputLevel.store (0.0f, std::memory_order_relaxed);
    silentWrites = longestRing;
}

//==============================================================================
VorraAudioProcessor::ParameterValues VorraAudioProcessor::readParameters() noexcept
{
    ParameterValues raw {};
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const float value = parameterValues[i] != nullptr ? parameterValues[i]->load (std::memory_order_relaxed) : 0.0f;
        if (std::isfinite (value))
            lastFiniteValues[i] = value;
        raw[i] = lastFiniteValues[i];
    }
    return raw;
}

void VorraAudioProcessor::smoothTowards (const ParameterValues& raw) noexcept
{
    // Each glides 0.0005 of the way per block: a time constant of about 2000 blocks.
    for (size_t i = 0; i < smoothedCount; ++i)
    {
        float& smoothed = this->*smoothedMembers[i];
        smoothed = smoothed + 0.0005f * (raw[i] - smoothed);
    }
}

void VorraAudioProcessor::restartSmoothing() noexcept
{
    for (size_t i = 0; i < smoothedCount; ++i)
        this->*smoothedMembers[i] = smoothingRestartValues[i];
}

SmoothedControls VorraAudioProcessor::smoothedControls() const noexcept
{
    return { smoothedSize, smoothedGravity, smoothedDamping, smoothedShimmer,
             smoothedScatter, smoothedChop, smoothedDrift, smoothedMix };
}

void VorraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    for (auto ch = getTotalNumInputChannels(); ch < std::min (getTotalNumOutputChannels(), numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto raw = readParameters();
    const bool freeze = raw[freezeIndex] > 0.5f;

    // No framework sends a block before preparing, but one that did would find the
    // engine's buffers empty: until prepared the block passes through dry.
    if (numSamples == 0 || numChannels == 0 || ! isPrepared (engine))
        return;

    smoothTowards (raw);
    const auto block = computeBlockValues (smoothedControls(), freeze, static_cast<float> (currentSampleRate));

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : left;
    samplesAtRest += static_cast<std::uint64_t> (
        renderSamples (instructionSet, { engine, rng, lfoPhases, chopPhase, chopGain, levelEnvelope, levelRelease, windowMemos, silentWrites },
                       block, left, right, numSamples, path));

    outputLevel.store (levelEnvelope, std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorraAudioProcessor();
}
