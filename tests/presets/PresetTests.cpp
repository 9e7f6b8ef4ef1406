// The factory presets, loaded every way a user can load them, must give the processor
// exactly the values of the preset table, and each must sound within the loudness
// bounds documented in docs/presets.md.
#include "PresetBank.h"
#include "StateBlob.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using vorra::presets::Preset;

namespace
{
const std::vector<Preset>& bank() { return vorra::presets::factoryPresets(); }

const juce::File presetDir { VORRA_PRESET_DIR };
constexpr auto pluginUri = JucePlugin_LV2URI;

/** Loudness bounds on the standard input (docs/presets.md): no preset may peak above
    the ceiling, and each one's RMS stays this close to that of the default settings. */
constexpr double peakCeilingDb = -1.0;
constexpr double rmsWindowDb = 4.0;

struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a command to its end; `output` is its standard output, or with `withErrors`
    its standard output and error together. */
CommandResult runCommand (const juce::StringArray& command, bool withErrors = false)
{
    juce::ChildProcess process;
    CommandResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | (withErrors ? juce::ChildProcess::wantStdErr : 0)))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

CommandResult render (const juce::StringArray& args, bool withErrors = false)
{
    juce::StringArray command { VORRA_RENDER_COMMAND, "--quiet" };
    command.addArray (args);
    return runCommand (command, withErrors);
}

/** Where a blob puts the processor's parameters other than at the preset's values,
    compared exactly; empty when it gives every one of the nine. */
juce::String mismatches (const juce::MemoryBlock& blob, const Preset& preset)
{
    const auto size = static_cast<int> (blob.getSize());
    if (vorra::plugins::kelm::parseStateBlob (blob.getData(), size) == nullptr)
        return "not a state blob the processor takes";
    VorraAudioProcessor processor;
    processor.setStateInformation (blob.getData(), size);
    juce::String problems;
    for (const auto& spec : vorraParameterTable())
    {
        const float value = testing_helpers::plainValue (processor, spec.id);
        if (value != preset.valueOf (spec.id))
            problems << spec.id << " is " << juce::String (value, 9) << ", the table says " << juce::String (preset.valueOf (spec.id), 9) << "; ";
    }
    return problems;
}

juce::File stateFile (const Preset& preset) { return presetDir.getChildFile ("state/" + preset.name + ".kelmstate"); }
juce::String presetUri (const Preset& preset) { return juce::String (pluginUri) + "/presets/" + preset.slug(); }

//==============================================================================
/** The standard input: plucked notes of a chord, one after another, a short noise
    burst; 3 s of stereo at 48 kHz, peaking at -9.6 dBFS. Written once, removed at exit. */
juce::File standardInput()
{
    static const juce::TemporaryFile file (".wav");
    static const bool written = []
    {
        constexpr double rate = 48000.0;
        const auto length = static_cast<size_t> (3.0 * rate);
        auto signal = testing_helpers::silence (length);
        const double notes[] = { 220.0, 277.18, 329.63, 440.0 };
        for (size_t k = 0; k < 4; ++k)
            for (size_t n = static_cast<size_t> (0.4 * k * rate); n < length; ++n)
            {
                const double t = static_cast<double> (n) / rate - 0.4 * k;
                const auto s = static_cast<float> (0.2 * std::exp (-t / 0.4) * std::sin (2.0 * juce::MathConstants<double>::pi * notes[k] * t));
                signal.left[n] += s;
                signal.right[n] += (k % 2 == 0 ? 0.8f : 1.0f) * s;
            }
        juce::Random noise (12345);
        for (size_t n = static_cast<size_t> (2.0 * rate); n < static_cast<size_t> (2.05 * rate); ++n)
        {
            signal.left[n] += 0.3f * (noise.nextFloat() * 2.0f - 1.0f);
            signal.right[n] += 0.3f * (noise.nextFloat() * 2.0f - 1.0f);
        }

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file.getFile()), rate, 2, 32, {}, 0));
        const float* channels[] = { signal.left.data(), signal.right.data() };
        return writer != nullptr && writer->writeFromFloatArrays (channels, 2, static_cast<int> (length));
    }();
    EXPECT_TRUE (written) << "cannot write the standard input";
    return file.getFile();
}

struct Loudness
{
    double peakDb = 0.0, rmsDb = 0.0;
    bool finite = true;
};

/** Peak and RMS over both channels of a rendered file, in dB of full scale. */
Loudness measure (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return { 0.0, 0.0, false };
    juce::AudioBuffer<float> audio (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    Loudness result;
    double peak = 0.0, sumOfSquares = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < audio.getNumSamples(); ++n)
        {
            const double x = audio.getSample (c, n);
            result.finite = result.finite && std::isfinite (x);
            peak = std::max (peak, std::abs (x));
            sumOfSquares += x * x;
        }
    result.peakDb = juce::Decibels::gainToDecibels (peak, -200.0);
    result.rmsDb = juce::Decibels::gainToDecibels (std::sqrt (sumOfSquares / (2.0 * audio.getNumSamples())), -200.0);
    return result;
}
} // namespace

//==============================================================================
TEST (FactoryPresets, TheBankCoversTheEngineWithDistinctSounds)
{
    ASSERT_GE (bank().size(), 16u);
    for (size_t i = 0; i < bank().size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (bank()[i].values, bank()[j].values) << bank()[i].name << " sounds like " << bank()[j].name;

    // Set through its parameter, each value must come back as written: the skewed range of
    // size turns some numbers into a neighbouring float, which no preset file could then match.
    for (const auto& preset : bank())
    {
        VorraAudioProcessor processor;
        vorra::presets::applyPreset (processor, preset);
        for (const auto& spec : vorraParameterTable())
            EXPECT_EQ (testing_helpers::plainValue (processor, spec.id), preset.valueOf (spec.id))
                << preset.name << ": " << spec.id << " " << preset.valueOf (spec.id)
                << " does not survive the parameter's range; take a neighbouring value";
    }

    // Every part of the engine is used by some preset.
    for (const auto& spec : vorraParameterTable())
        EXPECT_TRUE (std::any_of (bank().begin(), bank().end(), [&] (auto& p) { return p.valueOf (spec.id) > spec.defaultValue; }))
            << "no preset turns " << spec.id << " above its default";
}

TEST (FactoryPresets, TableReaderNamesTheFaultyLine)
{
    const juce::String header = "name,size,gravity,damping,shimmer,scatter,chop,drift,mix,freeze,purpose\n";
    const juce::String good = "Room,0.5,0.5,0.5,0,0,0,0,0.5,0,A room, with a comma\n";
    const auto table = vorra::presets::parsePresetTable ("# comment\n" + header + good);
    ASSERT_EQ (table.size(), 1u);
    EXPECT_EQ (table[0].purpose, "A room, with a comma");
    EXPECT_EQ (table[0].valueOf (testing_helpers::ID::mix), 0.5f);

    const struct { const char* what; juce::String text; const char* expected; } faulty[] = {
        { "parameters out of order", "name,gravity,size,damping,shimmer,scatter,chop,drift,mix,freeze,purpose\n", "line 1: the header" },
        { "a value above the range", header + "Room,0.5,1.5,0.5,0,0,0,0,0.5,0,x\n", "line 2: gravity" },
        { "text after a number", header + "Room,0.5x,0.5,0.5,0,0,0,0,0.5,0,x\n", "line 2: size" },
        { "a missing field", header + "Room,0.5,0.5,0.5,0,0,0,0,0.5,0\n", "line 2: expected 11 fields" },
        { "no purpose", header + "Room,0.5,0.5,0.5,0,0,0,0,0.5,0,\n", "line 2: every preset needs" },
        { "a name used twice", header + good + "ROOM,0.5,0.5,0.5,0,0,0,0,0.5,0,x\n", "line 3: 'ROOM' repeats" },
        { "a name no file can carry", header + "A/B,0.5,0.5,0.5,0,0,0,0,0.5,0,x\n", "line 2: 'A/B'" },
    };
    for (const auto& c : faulty)
    {
        try
        {
            vorra::presets::parsePresetTable (c.text);
            ADD_FAILURE() << c.what << " was accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_TRUE (juce::String (e.what()).contains (c.expected)) << c.what << ": " << e.what();
        }
    }
}

TEST (FactoryPresets, StateFilesAreWhatTheApplicationSavesAndRestoreTheTable)
{
    juce::StringArray expectedFiles, files;
    for (const auto& preset : bank())
    {
        SCOPED_TRACE (preset.name.toStdString());
        expectedFiles.add (stateFile (preset).getFileName());

        // The application's "Save current state..." writes the processor's blob as it stands.
        VorraAudioProcessor processor;
        for (const auto& spec : vorraParameterTable())
            testing_helpers::setPlainValue (processor, spec.id, preset.valueOf (spec.id));
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (stateFile (preset).loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk == testing_helpers::blobOf (processor)) << "the file differs from a saved state";

        EXPECT_EQ (mismatches (onDisk, preset), "");
    }
    for (const auto& f : presetDir.getChildFile ("state").findChildFiles (juce::File::findFiles, false))
        files.add (f.getFileName());
    files.sort (false);
    expectedFiles.sort (false);
    EXPECT_EQ (files, expectedFiles) << "the state folder holds exactly the bank";
}

TEST (FactoryPresets, RendererPresetsMatchTheirStateFilesAndStayWithinLoudnessBounds)
{
    const auto work = juce::File::createTempFile ("preset-renders");
    ASSERT_TRUE (work.createDirectory());
    const auto input = standardInput().getFullPathName();

    const auto defaultsFile = work.getChildFile ("defaults.wav");
    ASSERT_EQ (render ({ input, defaultsFile.getFullPathName() }).exitCode, 0);
    const auto defaults = measure (defaultsFile);
    std::cout << "| (defaults) | " << juce::String (defaults.peakDb, 1) << " | " << juce::String (defaults.rmsDb, 1) << " |\n";

    for (size_t i = 0; i < bank().size(); ++i)
    {
        const auto& preset = bank()[i];
        SCOPED_TRACE (preset.name.toStdString());
        // Any case will do on the command line.
        const auto typed = i % 2 == 0 ? preset.name.toUpperCase() : preset.name.toLowerCase();
        const auto byName = work.getChildFile (preset.slug() + "-preset.wav");
        const auto byState = work.getChildFile (preset.slug() + "-state.wav");
        ASSERT_EQ (render ({ "--preset", typed, input, byName.getFullPathName() }).exitCode, 0);
        ASSERT_EQ (render ({ "--state", stateFile (preset).getFullPathName(), input, byState.getFullPathName() }).exitCode, 0);
        EXPECT_TRUE (byName.hasIdenticalContentTo (byState)) << "--preset and --state render differently";

        const auto loudness = measure (byName);
        std::cout << "| " << preset.name << " | " << juce::String (loudness.peakDb, 1) << " | " << juce::String (loudness.rmsDb, 1) << " |\n";
        EXPECT_TRUE (loudness.finite);
        EXPECT_LE (loudness.peakDb, peakCeilingDb);
        EXPECT_NEAR (loudness.rmsDb, defaults.rmsDb, rmsWindowDb);
    }
    work.deleteRecursively();
}

TEST (FactoryPresets, RendererListsThePresetsAndNamesCloseOnesForAnUnknownName)
{
    const auto listing = render ({ "--list-presets" });
    EXPECT_EQ (listing.exitCode, 0);
    auto lines = juce::StringArray::fromLines (listing.output.trimEnd());
    ASSERT_EQ (lines.size(), static_cast<int> (bank().size()));
    for (size_t i = 0; i < bank().size(); ++i)
    {
        EXPECT_TRUE (lines[static_cast<int> (i)].startsWith (bank()[i].name + "  "));
        EXPECT_TRUE (lines[static_cast<int> (i)].endsWith (bank()[i].purpose));
    }

    const auto input = standardInput().getFullPathName();
    const auto output = juce::File::createTempFile (".wav");
    const struct { juce::String typed; juce::StringArray suggested; } unknown[] = {
        { "cathedrl", { "Cathedral" } },
        { "hall", { "Concert Hall", "Endless Hall" } },
        { "Grain Clod", { "Grain Cloud" } },
        { "zzzz", {} },
    };
    for (const auto& c : unknown)
    {
        const auto result = render ({ "--preset", c.typed, input, output.getFullPathName() }, true);
        EXPECT_EQ (result.exitCode, 2) << c.typed;
        EXPECT_TRUE (result.output.contains ("no factory preset is named '" + c.typed + "'")) << result.output;
        for (const auto& name : c.suggested)
            EXPECT_TRUE (result.output.contains ("'" + name + "'")) << c.typed << ": " << result.output;
        EXPECT_EQ (result.output.contains ("did you mean"), ! c.suggested.isEmpty()) << result.output;
    }
    EXPECT_FALSE (output.existsAsFile());

    const auto both = render ({ "--preset", "Cathedral", "--state", stateFile (bank()[0]).getFullPathName(), input, output.getFullPathName() }, true);
    EXPECT_EQ (both.exitCode, 2);
    EXPECT_TRUE (both.output.contains ("cannot be used together")) << both.output;
}

TEST (FactoryPresets, Lv2PresetsAreListedAndRestoreTheTableInAnInstance)
{
    ::setenv ("LV2_PATH", juce::File (VORRA_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);

    const auto listed = runCommand ({ VORRA_LV2_HOST, pluginUri, "--list" });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    const auto info = runCommand ({ "lv2info", pluginUri });
    ASSERT_EQ (info.exitCode, 0);
    // Every build puts the entries back into the manifest; they must appear once.
    const auto manifest = juce::StringArray::fromLines (juce::File (VORRA_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString());

    for (const auto& preset : bank())
    {
        SCOPED_TRACE (preset.name.toStdString());
        EXPECT_TRUE (listed.output.contains (presetUri (preset) + "\t" + preset.name + "\n")) << listed.output;
        EXPECT_TRUE (info.output.contains (preset.name)) << "lv2info does not list it";
        EXPECT_EQ (std::count (manifest.begin(), manifest.end(), "<" + presetUri (preset) + ">"), 1) << "entries in manifest.ttl";

        const auto saved = runCommand ({ VORRA_LV2_HOST, pluginUri, presetUri (preset) });
        ASSERT_EQ (saved.exitCode, 0);
        juce::MemoryBlock blob;
        ASSERT_TRUE (blob.fromBase64Encoding (saved.output.trim()));
        EXPECT_EQ (mismatches (blob, preset), "");
    }
}

TEST (FactoryPresets, Vst3PresetFilesRestoreTheTableThroughTheHostingClasses)
{
    const auto folder = presetDir.getChildFile ("vst3");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), static_cast<int> (bank().size()));
    for (const auto& preset : bank())
    {
        SCOPED_TRACE (preset.name.toStdString());
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        const auto saved = runCommand ({ VORRA_VST3_HOST, "--load-preset", VORRA_VST3_BUNDLE, file.getFullPathName() });
        ASSERT_EQ (saved.exitCode, 0) << saved.output;
        juce::MemoryBlock componentState;
        ASSERT_TRUE (componentState.fromBase64Encoding (saved.output.trim()));
        EXPECT_EQ (mismatches (componentState, preset), "");

        // The file carries the component state exactly as the plug-in saves it.
        juce::MemoryBlock contents;
        ASSERT_TRUE (file.loadFileAsData (contents));
        EXPECT_TRUE (contents.getSize() == 48 + componentState.getSize() + 28
                     && std::memcmp (contents.begin() + 48, componentState.getData(), componentState.getSize()) == 0)
            << "the file's component state differs from what the plug-in saves";
    }
}
