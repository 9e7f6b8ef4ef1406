// Feeds arbitrary text to the preset table's reader. A table it accepts must hold only
// values inside the parameters' range, 0 to 1.
#include "FuzzTarget.h"
#include "PresetBank.h"

#include <limits>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return 0;

    try
    {
        for (const auto& preset : vorra::presets::parsePresetTable (juce::String::fromUTF8 (text, (int) size)))
            for (float v : preset.values)
                require (v >= 0.0f && v <= 1.0f, "preset values inside 0 to 1");
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
