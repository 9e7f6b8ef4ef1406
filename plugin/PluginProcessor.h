#pragma once

#include "Effect.h"
#include "ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

class VorraAudioProcessor : public juce::AudioProcessor,
                            public vorra::plugins::kelm::Effect
{
public:
    VorraAudioProcessor();
    ~VorraAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The parameter state and the meter the editor reads. The effect's signal state
    // (Effect.h) is public too, so that tests can check the engine's figures.
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> outputLevel { 0.0f };
    using Effect::currentSampleRate; // the framework's base keeps one of its own

private:
    /** The nine parameters' atomic values in table order, resolved once at construction
        so the audio thread never searches by name; null for a missing id (reads as 0). */
    std::array<std::atomic<float>*, vorra::plugins::kelm::parameterCount> parameterValues {};

    Effect::ParameterValues readParameters() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorraAudioProcessor)
};

/** The smoothed members in parameter order: parameter i glides in smoothedMembers[i]. */
inline constexpr const auto& smoothedMembers = vorra::plugins::kelm::effectSmoothedMembers;
