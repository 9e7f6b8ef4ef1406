// Feeds arbitrary bytes to the state loader, as a host or a chosen state file would.
// Beyond crashes and sanitizer reports, it checks what a load must leave behind:
// every parameter inside its range, and a state that saves and reloads to itself.
#include "FuzzTarget.h"
#include "PluginProcessor.h"

namespace
{
std::vector<float> valuesOf (VorraAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (dynamic_cast<juce::AudioParameterFloat&> (*parameter).get());
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    VorraAudioProcessor processor;
    processor.setStateInformation (data, (int) size);

    const auto loaded = valuesOf (processor);
    require (loaded.size() == 9, "nine parameters");
    for (float v : loaded)
        require (v >= 0.0f && v <= 1.0f, "parameter inside its range");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    require (saved.getSize() >= 9 && std::memcmp (saved.getData(), "VC2!", 4) == 0, "saved blob has its header");

    // The skewed size parameter passes through its normalised form on every load, which
    // may move it by a rounding step; anything more is a real change.
    VorraAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = valuesOf (reloaded);
    for (size_t i = 0; i < loaded.size(); ++i)
        require (std::abs (again[i] - loaded[i]) <= 1e-6f, "a saved state reloads to the same values");
    return 0;
}
