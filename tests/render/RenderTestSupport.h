// What the renderer's tests share: running commands, writing inputs, reading outputs back.
#pragma once

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

namespace render_testing
{
using namespace testing_helpers;

struct CommandResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

inline CommandResult runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "cannot start " + command[0] };
    CommandResult result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

inline CommandResult runRender (const juce::StringArray& args)
{
    juce::StringArray command { VORRA_RENDER_COMMAND };
    command.addArray (args);
    return runCommand (command);
}

inline void writeAudio (juce::AudioFormat& format, const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits)
{
    file.deleteFile();
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    std::vector<const float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
}

inline void writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits = 32)
{
    juce::WavAudioFormat wav;
    writeAudio (wav, file, channels, rate, bits);
}

inline void writeStereo (const juce::File& file, const Stereo& s, double rate)
{
    writeWav (file, std::vector<std::vector<float>> { s.left, s.right }, rate);
}

/** A 16-bit stereo FLAC file, cut to the given fraction of its bytes. */
inline void writeFlac (const juce::File& file, const Stereo& s, double rate, double keptFraction = 1.0)
{
    juce::FlacAudioFormat flac;
    writeAudio (flac, file, std::vector<std::vector<float>> { s.left, s.right }, rate, 16);
    if (keptFraction < 1.0)
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE (file.loadFileAsData (whole));
        ASSERT_TRUE (file.replaceWithData (whole.getData(), static_cast<size_t> (static_cast<double> (whole.getSize()) * keptFraction)));
    }
}

struct AudioContents
{
    juce::String formatName;
    double rate = 0.0;
    int channels = 0, bits = 0;
    bool isFloat = false;
    Stereo audio;
};

/** A WAV, AIFF or FLAC file as the framework's readers see it. */
inline AudioContents readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    AudioContents a { reader->getFormatName(), reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample,
                      reader->usesFloatingPointData, {} };
    const auto n = (size_t) reader->lengthInSamples;
    a.audio = silence (n);
    float* dest[] = { a.audio.left.data(), a.audio.right.data() };
    reader->read (dest, std::min (2, a.channels), 0, (int) n);
    return a;
}

/** Bit for bit, so that a sign of zero or a last-bit rounding counts too. */
inline ::testing::AssertionResult sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "first difference at sample " << i << ": " << a[i] << " and " << b[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    if (! a.loadFileAsData (x) || ! b.loadFileAsData (y))
        return ::testing::AssertionFailure() << "cannot read " << a.getFileName() << " or " << b.getFileName();
    if (x != y)
        return ::testing::AssertionFailure() << a.getFileName() << " (" << x.getSize() << " bytes) and " << b.getFileName()
                                             << " (" << y.getSize() << " bytes) differ";
    return ::testing::AssertionSuccess();
}

inline float largestDifference (const Stereo& a, const Stereo& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        d = std::max ({ d, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
    return d;
}

/** A few short bursts: enough to excite every line, short enough to render quickly. */
inline Stereo bursts (size_t n, int seed = 7)
{
    auto s = silence (n);
    juce::Random random (seed);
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

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    static juce::String path (const juce::File& f) { return f.getFullPathName(); }

    /** Every file under the folder, hidden ones included, by path relative to it. */
    juce::StringArray allFiles() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getRelativePathFrom (dir));
        names.sort (false);
        return names;
    }

    juce::File dir;
};
} // namespace render_testing
