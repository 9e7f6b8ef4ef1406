// A VST3 host on the framework's own hosting classes for whole-process benchmarks,
// the counterpart of lv2_bench_host.c: the music-like input (MusicLikeInput.h) at one
// block size, the setting's parameters set before the first block, the smoothing
// settled over silence in one-sample blocks, the effect rung up on the signal, then
// the measured 60 s (the signal, the signal with every gliding parameter moved every
// few hundred blocks, or silence); or, resting, silence throughout: an instance on a
// quiet track, its engine at rest the whole time.
//
//   vorra_vst3_bench_host BUNDLE.vst3 BLOCK SETTING STATE [--pass-through] [--instances=N]
//
// --pass-through does everything but the plug-in's processing in the measured 60 s:
// the figure to subtract. --instances=N runs N instances (at most 64) on every block,
// as a session with N tracks does, each on its own copy of the same input. It links its own copy of the framework, not the product's
// shared code: the product reaches it only through the bundle.

#include "MusicLikeInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
constexpr int settleBlocks = 30000;
constexpr int measuredSeconds = 60;

/** The plug-in's parameter with this id (its name, in any case); null if none. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const char* id)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64).equalsIgnoreCase (id))
            return parameter;
    return nullptr;
}

void setPlainValue (juce::AudioPluginInstance& instance, const char* id, float value)
{
    if (auto* parameter = findParameter (instance, id))
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
    else
        std::cerr << "no parameter " << id << std::endl;
}

int usage()
{
    std::cerr << "usage: vorra_vst3_bench_host BUNDLE.vst3 BLOCK(1-4096) defaults|long-ambient|every-stage "
                 "settled|gliding|silence|resting [--pass-through] [--instances=1-64]" << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc < 5)
        return usage();
    const auto* setting = vorraFindBenchSetting (argv[3]);
    const int block = juce::String (argv[2]).getIntValue();
    const juce::String state (argv[4]);
    const bool gliding = state == "gliding", silence = state == "silence", resting = state == "resting";
    bool passThrough = false, optionsRead = true;
    int instanceCount = 1;
    for (int i = 5; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        if (option == "--pass-through")
            passThrough = true;
        else if (option.startsWith ("--instances="))
            instanceCount = option.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else
            optionsRead = false;
    }
    if (setting == nullptr || block < 1 || block > 4096 || (! gliding && ! silence && ! resting && state != "settled") || ! optionsRead
        || instanceCount < 1 || instanceCount > 64)
        return usage();

    constexpr int ringUp = VORRA_RING_UP_SECONDS * VORRA_MUSIC_RATE, measured = measuredSeconds * VORRA_MUSIC_RATE;
    std::vector<float> left (static_cast<size_t> (ringUp + measured)), right (left.size());
    vorraMusicLikeInput (left.data(), right.data(), ringUp + measured);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName());
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int k = 0; k < instanceCount; ++k)
    {
        juce::String error;
        auto instance = descriptions.size() == 1
                            ? format.createInstanceFromDescription (*descriptions[0], VORRA_MUSIC_RATE, block, error)
                            : nullptr;
        if (instance == nullptr)
            return std::cerr << "could not load " << argv[1] << ": " << error << std::endl, 1;

        for (int i = 0; i < setting->count; ++i)
            setPlainValue (*instance, setting->values[i].id, setting->values[i].value);
        instance->setPlayConfigDetails (2, 2, VORRA_MUSIC_RATE, block);
        instance->prepareToPlay (VORRA_MUSIC_RATE, block);
        instances.push_back (std::move (instance));
    }
    juce::MidiBuffer midi;

    // The smoothing moves once a block: settled after this many blocks of any length.
    juce::AudioBuffer<float> one (2, 1);
    for (auto& instance : instances)
        for (int b = 0; b < settleBlocks; ++b)
        {
            one.clear();
            instance->processBlock (one, midi);
        }

    // Each instance processes its own copy of the block in place.
    std::vector<juce::AudioBuffer<float>> buffers (instances.size(), juce::AudioBuffer<float> (2, block));
    float peak = 0.0f;
    for (int start = 0, b = 0; start < ringUp + measured; start += block)
    {
        const int frames = std::min (block, ringUp + measured - start);
        const bool inMeasured = start >= ringUp;
        if (gliding && inMeasured && b % VORRA_GLIDE_FLIP_BLOCKS == 0)
            for (auto& instance : instances)
                for (int i = 0; i < 8; ++i)
                    setPlainValue (*instance, vorraGlidingDefaults[i].id, vorraGlideValue (setting, i, (b / VORRA_GLIDE_FLIP_BLOCKS) % 2 == 0));
        b += inMeasured ? 1 : 0;
        for (size_t k = 0; k < instances.size(); ++k)
        {
            auto& buffer = buffers[k];
            buffer.setSize (2, frames, false, false, true);
            if ((silence && inMeasured) || resting)
                buffer.clear();
            else
            {
                buffer.copyFrom (0, 0, left.data() + start, frames);
                buffer.copyFrom (1, 0, right.data() + start, frames);
            }
            if (! (passThrough && inMeasured))
                instances[k]->processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, frames));
        }
    }
    std::cout << setting->name << ", " << state << ", block " << block << (passThrough ? ", passed through" : "")
              << ", " << instances.size() << (instances.size() == 1 ? " instance" : " instances") << ": output peak " << juce::String (peak, 3) << std::endl;
    for (auto& instance : instances)
        instance->releaseResources();
    return 0;
}
