#pragma once

#include "FloatParameterSpec.h"
#include "Parameters.h"
#include "SampleLoop.h"
#include "VoidEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

/** The parameter table, in the order the parameters are added (row = index), which is
    the order of vorra::plugins::kelm::parameterIds. */
const std::vector<vorra::dsp::FloatParameterSpec>& vorraParameterTable();

class VorraAudioProcessor : public juce::AudioProcessor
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

    // The parameter state and the engine's state. The editor reads apvts and
    // outputLevel; the rest is public so that tests can check the engine's figures.
    juce::AudioProcessorValueTreeState apvts;
    vorra::plugins::kelm::VoidEngine engine;
    std::mt19937 rng { 42 };
    float chopPhase = 0.0f;
    float chopGain = 0.0f;
    std::array<float, 8> lfoPhases {};
    // The eight gliding parameters, smoothed once per block (smoothedMembers below gives
    // their order); the constructor and every preparation start them at
    // smoothingRestartValues.
    float smoothedSize {}, smoothedGravity {}, smoothedDamping {}, smoothedShimmer {};
    float smoothedScatter {}, smoothedChop {}, smoothedDrift {}, smoothedMix {};
    double currentSampleRate = 44100.0;
    std::atomic<float> outputLevel { 0.0f };
    float levelEnvelope = 0.0f;
    float levelRelease = 0.9998f;
    // The build of the sample loop this processor runs: the widest the processor can.
    vorra::plugins::kelm::InstructionSet instructionSet = vorra::plugins::kelm::bestInstructionSet();
    // How many samples in a row have stored +0 into every ring (SampleLoop.h).
    std::int32_t silentWrites = 0;
    // Whether blocks may rest while the engine is silent: always, but for the tests and
    // benchmarks that hold the rest path against the full path.
    vorra::plugins::kelm::Path path = vorra::plugins::kelm::Path::restWhenSilent;
    // How many samples have taken the rest path, for those tests and benchmarks.
    std::uint64_t samplesAtRest = 0;

private:
    /** The nine parameters' atomic values in table order, resolved once at construction
        so the audio thread never searches by name; null for a missing id (reads as 0). */
    std::array<std::atomic<float>*, vorra::plugins::kelm::parameterCount> parameterValues {};

    /** The last finite value read from each parameter, starting at the defaults. A
        host or modulator can hand a parameter NaN or an infinity; the block then
        keeps the last good target instead, so nothing non-finite reaches the
        smoothing or the engine. */
    std::array<float, vorra::plugins::kelm::parameterCount> lastFiniteValues {};

    /** The windows the sample loop keeps by their phase, sized while preparing. */
    vorra::plugins::kelm::WindowMemos windowMemos;

    using ParameterValues = std::array<float, vorra::plugins::kelm::parameterCount>;
    ParameterValues readParameters() noexcept;
    void smoothTowards (const ParameterValues& raw) noexcept;
    void restartSmoothing() noexcept;
    vorra::plugins::kelm::SmoothedControls smoothedControls() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorraAudioProcessor)
};

/** The smoothed members in parameter order: parameter i glides in smoothedMembers[i]. */
inline constexpr std::array<float VorraAudioProcessor::*, vorra::plugins::kelm::smoothedCount> smoothedMembers {
    &VorraAudioProcessor::smoothedSize,    &VorraAudioProcessor::smoothedGravity, &VorraAudioProcessor::smoothedDamping,
    &VorraAudioProcessor::smoothedShimmer, &VorraAudioProcessor::smoothedScatter, &VorraAudioProcessor::smoothedChop,
    &VorraAudioProcessor::smoothedDrift,   &VorraAudioProcessor::smoothedMix
};
