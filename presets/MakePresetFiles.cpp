// vorra-kelm-presets OUTDIR: writes the factory bank in every form it ships in, all
// made from the one preset table and the processor's own state blob:
//   OUTDIR/state/NAME.kelmstate          the application's state files
//   OUTDIR/vst3/NAME.vstpreset           VST3 preset files around the component state
//   OUTDIR/lv2/presets.ttl               LV2 presets carrying the plug-in state
//   OUTDIR/lv2/manifest-presets.ttl      their entries for the bundle's manifest.ttl
#include "PresetBank.h"

#include <juce_events/juce_events.h>

#include <charconv>
#include <iostream>

using vorra::presets::Preset;

namespace
{
constexpr auto pluginUri = JucePlugin_LV2URI;

juce::String presetUri (const Preset& preset) { return juce::String (pluginUri) + "/presets/" + preset.slug(); }

/** A number as Turtle writes it, in the fewest digits that read back as the same float,
    and always as a decimal: hosts take an integer literal's value as an atom:Int. */
juce::String turtleNumber (float value)
{
    char text[32] {};
    const auto end = std::to_chars (std::begin (text), std::end (text), value).ptr;
    const juce::String number (text, static_cast<size_t> (end - text));
    return number.containsAnyOf (".e") ? number : number + ".0"; // a decimal, never an integer literal
}

/** A Turtle string literal. */
juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** What the VST3 wrapper's getState writes after the processor's blob: its private
    data (the bypass switch) and the marker that lets it find that data again. */
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& blob)
{
    static constexpr auto privateDataId = "JUCEPrivateData";
    juce::MemoryOutputStream out;
    out.write (blob.getData(), blob.getSize());
    out.writeInt64 (0);
    juce::ValueTree privateData (privateDataId);
    privateData.setProperty ("Bypass", false, nullptr);
    juce::MemoryOutputStream privateBytes;
    privateData.writeToStream (privateBytes);
    out << privateBytes.getMemoryBlock();
    out.writeInt64 (static_cast<juce::int64> (privateBytes.getDataSize()));
    out << privateDataId;
    return out.getMemoryBlock();
}

/** The class id of the plug-in's VST3 component as the wrapper declares it: two fixed
    words, then the manufacturer and plug-in codes, as 32 hex digits. */
juce::String vst3ComponentClassId()
{
    return "ABCDEF019182FAEB" + juce::String::toHexString (static_cast<int> (JucePlugin_ManufacturerCode)).paddedLeft ('0', 8).toUpperCase()
           + juce::String::toHexString (static_cast<int> (JucePlugin_PluginCode)).paddedLeft ('0', 8).toUpperCase();
}

/** A .vstpreset: header ('VST3', version 1, class id, offset of the chunk list), the
    component state as the one data chunk ('Comp'), then the chunk list. */
juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState)
{
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto classId = vst3ComponentClassId();
    jassert (classId.length() == 32);

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (headerSize + static_cast<juce::int64> (componentState.getSize()));
    out << componentState;
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (static_cast<juce::int64> (componentState.getSize()));
    return out.getMemoryBlock();
}

/** The prefixes, and the state property the presets carry, described so that the
    file validates against the LV2 schemas. */
juce::String lv2Header()
{
    return "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
           "<" + juce::String (pluginUri) + ":StateString>\n"
           "\ta rdf:Property ;\n"
           "\trdfs:label \"state\" ;\n"
           "\trdfs:comment \"The plug-in's whole state: its state blob in the framework's memory-block text encoding.\" ;\n"
           "\trdfs:range atom:String .\n\n";
}

/** The preset as an LV2 host applies it: the value of each parameter's control port
    (hosts show and keep these), and the state as the LV2 wrapper saves and restores it,
    the state blob in the framework's memory-block text encoding, as an atom:String
    under <URI:StateString>. Both say the same. */
juce::String lv2Preset (const Preset& preset, const juce::MemoryBlock& blob)
{
    juce::StringArray portValues;
    for (size_t i = 0; i < preset.values.size(); ++i)
        portValues.add ("\t\tlv2:symbol \"" + juce::String (vorra::plugins::kelm::parameterIds[i]) + "\" ;\n"
                        "\t\tpset:value " + turtleNumber (preset.values[i]) + "\n");

    return "<" + presetUri (preset) + ">\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + pluginUri + "> ;\n"
           "\trdfs:label " + turtleString (preset.name) + " ;\n"
           "\trdfs:comment " + turtleString (preset.purpose) + " ;\n"
           "\tlv2:port [\n" + portValues.joinIntoString ("\t] , [\n") + "\t] ;\n"
           "\tstate:state [\n"
           "\t\t<" + juce::String (pluginUri) + ":StateString> " + turtleString (blob.toBase64Encoding()) + "\n"
           "\t] .\n\n";
}

/** The preset's entry in manifest.ttl, in full IRIs so it needs no prefix of that file. */
juce::String manifestEntry (const Preset& preset)
{
    return "<" + presetUri (preset) + ">\n"
           "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
           "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" + pluginUri + "> ;\n"
           "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n\n";
}

void write (const juce::File& file, const void* data, size_t size)
{
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
}

void write (const juce::File& file, const juce::String& text) { write (file, text.toRawUTF8(), text.getNumBytesAsUTF8()); }
void write (const juce::File& file, const juce::MemoryBlock& data) { write (file, data.getData(), data.getSize()); }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // the parameter state needs the message machinery
    if (argc != 2)
    {
        std::cerr << "usage: vorra-kelm-presets OUTDIR" << std::endl;
        return 2;
    }
    try
    {
        const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
        // Start clean, so a preset renamed in the table leaves no file under its old name.
        for (auto* dir : { "state", "vst3", "lv2" })
            out.getChildFile (dir).deleteRecursively();

        auto lv2Presets = lv2Header();
        juce::String manifest;
        for (const auto& preset : vorra::presets::factoryPresets())
        {
            const auto blob = vorra::presets::stateBlobOf (preset);
            write (out.getChildFile ("state").getChildFile (preset.name + ".kelmstate"), blob);
            write (out.getChildFile ("vst3").getChildFile (preset.name + ".vstpreset"), vstPresetFile (vst3ComponentState (blob)));
            lv2Presets << lv2Preset (preset, blob);
            manifest << manifestEntry (preset);
        }
        write (out.getChildFile ("lv2").getChildFile ("presets.ttl"), lv2Presets);
        write (out.getChildFile ("lv2").getChildFile ("manifest-presets.ttl"), manifest);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "vorra-kelm-presets: " << e.what() << std::endl;
        return 1;
    }
}
