// The renderer as a user runs it: through the built command, on real files.
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace testing_helpers;

namespace
{
struct CommandResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

CommandResult runRender (const juce::StringArray& args)
{
    juce::StringArray command { VORRA_RENDER_COMMAND };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    CommandResult result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

void writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits = 32)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, (unsigned) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    std::vector<const float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
}

void writeStereo (const juce::File& file, const Stereo& s, double rate)
{
    writeWav (file, std::vector<std::vector<float>> { s.left, s.right }, rate);
}

struct WavContents
{
    double rate = 0.0;
    int channels = 0, bits = 0;
    bool isFloat = false;
    Stereo audio;
};

WavContents readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    WavContents w { reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample, reader->usesFloatingPointData, {} };
    const auto n = (size_t) reader->lengthInSamples;
    w.audio = silence (n);
    float* dest[] = { w.audio.left.data(), w.audio.right.data() };
    reader->read (dest, std::min (2, w.channels), 0, (int) n);
    return w;
}

/** Bit for bit, so that a sign of zero or a last-bit rounding counts too. */
::testing::AssertionResult sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "first difference at sample " << i << ": " << a[i] << " and " << b[i];
    return ::testing::AssertionSuccess();
}

float largestDifference (const Stereo& a, const Stereo& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        d = std::max ({ d, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
    return d;
}

/** A few short bursts: enough to excite every line, short enough to render quickly. */
Stereo bursts (size_t n)
{
    auto s = silence (n);
    juce::Random random (7);
    for (size_t i = 0; i < n; ++i)
        if ((i / 400) % 5 == 0)
        {
            s.left[i] = random.nextFloat() - 0.5f;
            s.right[i] = random.nextFloat() - 0.5f;
        }
    return s;
}

class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorra-render-test", "", false);
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const char* name) const { return dir.getChildFile (name); }
    static juce::String path (const juce::File& f) { return f.getFullPathName(); }

    juce::File dir;
};
} // namespace

TEST_F (RenderCommand, NoSettleEqualsTheProcessorDrivenDirectlyWithTheSameBlocks)
{
    // An impulse, then the default tail (the processor's 10 s) in the same run of blocks.
    const auto input = impulse (3000, 1.0f, -0.5f);
    writeStereo (file ("in.wav"), input, 44100.0);

    const auto result = runRender ({ "--no-settle", "--block", "512", path (file ("in.wav")), path (file ("out.wav")) });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (result.output, "") << "nothing but errors when stderr is not a terminal";

    auto expected = input;
    expected.left.resize (3000 + 441000, 0.0f);
    expected.right.resize (3000 + 441000, 0.0f);
    auto processor = preparedProcessor (44100.0, 512);
    expected = run (*processor, expected, 512);

    const auto written = readWav (file ("out.wav"));
    EXPECT_EQ (written.rate, 44100.0);
    EXPECT_EQ (written.channels, 2);
    EXPECT_EQ (written.bits, 32);
    EXPECT_TRUE (written.isFloat);
    EXPECT_TRUE (sameBits (written.audio.left, expected.left));
    EXPECT_TRUE (sameBits (written.audio.right, expected.right));
}

TEST_F (RenderCommand, MonoFeedsBothInputsAndOutputKeepsTheInputsRate)
{
    // A 16-bit mono file at 48 kHz renders as the same signal on both channels would.
    const auto mono = bursts (4000).left;
    writeWav (file ("mono.wav"), { mono }, 48000.0, 16);
    const auto asRead = readWav (file ("mono.wav")).audio.left;
    writeWav (file ("stereo.wav"), { asRead, asRead }, 48000.0);

    for (auto* name : { "mono", "stereo" })
    {
        const auto in = file ((juce::String (name) + ".wav").toRawUTF8());
        const auto out = in.getSiblingFile (juce::String (name) + "-out.wav");
        const auto result = runRender ({ "--tail", "0.25", "--drift", "1", "--shimmer", "0.7", path (in), path (out) });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    const auto fromMono = readWav (file ("mono-out.wav"));
    const auto fromStereo = readWav (file ("stereo-out.wav"));
    EXPECT_EQ (fromMono.rate, 48000.0);
    EXPECT_EQ (fromMono.channels, 2);
    EXPECT_EQ (fromMono.audio.left.size(), 4000u + 12000u);
    EXPECT_TRUE (sameBits (fromMono.audio.left, fromStereo.audio.left));
    EXPECT_TRUE (sameBits (fromMono.audio.right, fromStereo.audio.right));
}

TEST_F (RenderCommand, ValuesAreInForceFromTheFirstSampleUnlessNoSettle)
{
    // With mix at 0 a settled render is the dry signal to within the settling tolerance;
    // from a fresh start the smoothing still holds mix near its restart value of 0.5.
    // A state file with mix at 0 does the same, and an option given with it wins.
    const auto input = bursts (6000);
    writeStereo (file ("in.wav"), input, 44100.0);

    VorraAudioProcessor source;
    setPlain (source, "mix", 0.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    ASSERT_TRUE (file ("dry.state").replaceWithData (blob.getData(), blob.getSize()));

    auto difference = [&] (juce::StringArray options)
    {
        options.addArray ({ "--tail", "0", path (file ("in.wav")), path (file ("out.wav")) });
        const auto result = runRender (options);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return largestDifference (readWav (file ("out.wav")).audio, input);
    };

    EXPECT_LT (difference ({ "--mix", "0" }), 1.0e-5f);
    EXPECT_GT (difference ({ "--mix", "0", "--no-settle" }), 0.05f);
    EXPECT_LT (difference ({ "--state", path (file ("dry.state")) }), 1.0e-5f);
    EXPECT_GT (difference ({ "--state", path (file ("dry.state")), "--mix", "1" }), 0.05f);
}

TEST_F (RenderCommand, SuccessReplacesAnExistingOutputAndLeavesNothingElse)
{
    writeStereo (file ("in.wav"), impulse (100), 44100.0);
    ASSERT_TRUE (file ("out.wav").replaceWithText ("an older render"));

    const auto result = runRender ({ "--tail", "0.01", "--quiet", path (file ("in.wav")), path (file ("out.wav")) });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (readWav (file ("out.wav")).audio.left.size(), 100u + 441u);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary left behind";
}

TEST_F (RenderCommand, HelpPrintsTheUsage)
{
    const auto result = runRender ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.startsWith ("Usage: vorra-kelm-render [options] INPUT OUTPUT")) << result.output;
    EXPECT_TRUE (result.output.contains ("--no-settle"));
}

TEST_F (RenderCommand, BadInputGetsOneLineErrorAndLeavesTheOutputAlone)
{
    writeStereo (file ("in.wav"), impulse (100), 44100.0);
    writeWav (file ("three.wav"), { std::vector<float> (64), std::vector<float> (64), std::vector<float> (64) }, 44100.0);
    file ("text.wav").replaceWithText ("just some words, not audio");
    const char corruptWav[] = "RIFF\x10\0\0\0WAVEfmt garbage";
    file ("corrupt.wav").replaceWithData (corruptWav, sizeof (corruptWav) - 1);
    {
        juce::MemoryBlock whole;
        file ("in.wav").loadFileAsData (whole);
        file ("truncated.wav").replaceWithData (whole.getData(), whole.getSize() - 200);
    }
    const char badState[] = "VC2!\x0b\0\0\0not any XML"; // the right header around text that is not XML
    file ("bad.state").replaceWithData (badState, sizeof (badState));
    file ("folder").createDirectory();

    const std::map<juce::String, juce::String> paths {
        { "IN", path (file ("in.wav")) },           { "OUT", path (file ("out.wav")) },
        { "MISSING", path (file ("missing.wav")) }, { "FOLDER", path (file ("folder")) },
        { "TEXT", path (file ("text.wav")) },       { "CORRUPT", path (file ("corrupt.wav")) },
        { "TRUNCATED", path (file ("truncated.wav")) }, { "THREE", path (file ("three.wav")) },
        { "BADSTATE", path (file ("bad.state")) },  { "NODIR", path (file ("nowhere/out.wav")) },
        { "IN_AGAIN", path (dir) + "/./in.wav" },
    };

    struct Case
    {
        const char* what;
        std::vector<const char*> args;
        const char* message;
    };
    const Case cases[] = {
        { "unknown option", { "--bogus", "IN", "OUT" }, "unknown option --bogus" },
        { "value not a number", { "--mix", "loud", "IN", "OUT" }, "--mix: 'loud' is not a number" },
        { "nan", { "--drift", "nan", "IN", "OUT" }, "is not a number" },
        { "value above 1", { "--mix", "1.5", "IN", "OUT" }, "--mix: 1.5 is outside 0 to 1" },
        { "value below 0", { "--size=-0.1", "IN", "OUT" }, "--size: -0.1 is outside 0 to 1" },
        { "value missing", { "IN", "OUT", "--gravity" }, "--gravity needs a value" },
        { "block of 0", { "--block", "0", "IN", "OUT" }, "--block: 0 is outside" },
        { "fractional block", { "--block", "2.5", "IN", "OUT" }, "is not a whole number" },
        { "negative tail", { "--tail", "-1", "IN", "OUT" }, "--tail: -1 is outside" },
        { "no output named", { "IN" }, "expected INPUT and OUTPUT" },
        { "three files", { "IN", "OUT", "IN" }, "too many arguments" },
        { "missing input", { "MISSING", "OUT" }, "missing.wav': no such file" },
        { "input is a directory", { "FOLDER", "OUT" }, "folder': it is a directory" },
        { "not audio", { "TEXT", "OUT" }, "is not a WAV, AIFF or FLAC file, or it is corrupt" },
        { "corrupt header", { "CORRUPT", "OUT" }, "is not a WAV, AIFF or FLAC file, or it is corrupt" },
        { "truncated data", { "TRUNCATED", "OUT" }, "is truncated" },
        { "three channels", { "THREE", "OUT" }, "has 3 channels; only mono and stereo are supported" },
        { "invalid state", { "--state", "BADSTATE", "IN", "OUT" }, "is not a Vorra Kelm state file" },
        { "missing state", { "--state", "MISSING", "IN", "OUT" }, "cannot read state file" },
        { "output directory missing", { "IN", "NODIR" }, "cannot write" },
        { "output is a directory", { "IN", "FOLDER" }, "it is a directory" },
        { "output is the input", { "IN", "IN_AGAIN" }, "is the input file" },
    };

    ASSERT_TRUE (file ("out.wav").replaceWithText ("precious"));
    const auto inputBefore = file ("in.wav").loadFileAsString();
    const auto filesBefore = dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args;
        for (auto* a : c.args)
            args.add (paths.count (a) != 0 ? paths.at (a) : juce::String (a));

        const auto result = runRender (args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.startsWith ("vorra-kelm-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << "one line: " << result.output;

        EXPECT_EQ (file ("out.wav").loadFileAsString(), "precious");
        EXPECT_EQ (file ("in.wav").loadFileAsString(), inputBefore);
        EXPECT_EQ (dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*"), filesBefore) << "nothing created";
    }
}
