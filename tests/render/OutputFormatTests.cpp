// What the renderer writes: every format and depth read back by the framework's
// readers, by sox and by libsndfile, the dither's statistics and the clipping count.
#include "OutputFormat.h"
#include "Quantiser.h"
#include "RenderTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace render_testing;
using vorra::render::Quantiser;

namespace
{
/** The error of an integer render against the float render of the same input, in steps. */
struct ErrorStatistics
{
    double mean = 0.0, spread = 0.0, largest = 0.0;
};

ErrorStatistics errorInSteps (const Stereo& quantised, const Stereo& exact, int bits)
{
    const double step = std::ldexp (1.0, bits - 1);
    double sum = 0.0, squares = 0.0, largest = 0.0;
    size_t n = 0;
    for (const auto& [q, x] : { std::pair (&quantised.left, &exact.left), std::pair (&quantised.right, &exact.right) })
        for (size_t i = 0; i < x->size(); ++i, ++n)
        {
            const double e = ((*q)[i] - static_cast<double> ((*x)[i])) * step;
            sum += e;
            squares += e * e;
            largest = std::max (largest, std::abs (e));
        }
    const double mean = sum / static_cast<double> (n);
    return { mean, std::sqrt (squares / static_cast<double> (n) - mean * mean), largest };
}

/** The file as sox decodes it, as interleaved floats. */
std::vector<float> decodedBySox (const juce::File& audio, const juce::File& scratch)
{
    const auto result = runCommand ({ "sox", audio.getFullPathName(), "-L", "-t", "f32", scratch.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    juce::MemoryBlock raw;
    scratch.loadFileAsData (raw);
    std::vector<float> samples (raw.getSize() / sizeof (float));
    std::memcpy (samples.data(), raw.getData(), samples.size() * sizeof (float));
    return samples;
}

juce::String soxInfo (const char* flag, const juce::File& audio)
{
    return runCommand ({ "sox", "--i", flag, audio.getFullPathName() }).output.trim();
}
} // namespace

TEST_F (RenderCommand, EveryFormatAndDepthReadsBackAsTheFloatRenderToWithinItsStep)
{
    writeStereo (file ("in.wav"), bursts (22050), 44100.0);
    const juce::StringArray settings { "--tail", "0.25", "--shimmer", "0.5", "--quiet", path (file ("in.wav")) };

    auto render = [&] (const juce::String& name, juce::StringArray extra)
    {
        extra.addArray (settings);
        extra.add (path (file (name)));
        const auto result = runRender (extra);
        EXPECT_EQ (result.exitCode, 0) << name << ": " << result.output;
        return readAudio (file (name));
    };
    const auto exact = render ("float.wav", {}).audio;
    ASSERT_EQ (exact.left.size(), 22050u + 11025u);

    struct Case
    {
        const char* name;
        std::vector<const char*> options;
        int bits;
        const char* framework; // the reader's format name
        const char* soxEncoding;
        double largestError; // in steps: rounding alone, or rounding and a triangle of one step each way
    };
    const Case cases[] = {
        { "16.wav", { "--bits", "16" }, 16, "WAV file", "Signed Integer PCM", 1.5 },
        { "16-plain.wav", { "--bits", "16", "--no-dither" }, 16, "WAV file", "Signed Integer PCM", 0.5 },
        { "24.wav", { "--bits", "24" }, 24, "WAV file", "Signed Integer PCM", 1.5 },
        { "16.aiff", { "--bits", "16" }, 16, "AIFF file", "Signed Integer PCM", 1.5 },
        { "24.aif", { "--bits=24", "--no-dither" }, 24, "AIFF file", "Signed Integer PCM", 0.5 },
        { "32.aiff", {}, 32, "AIFF file", "Floating Point PCM", 0.0 },
        { "32.aif", { "--bits", "32" }, 32, "AIFF file", "Floating Point PCM", 0.0 },
        { "16.flac", { "--bits", "16" }, 16, "FLAC file", "FLAC", 1.5 },
        { "24.flac", {}, 24, "FLAC file", "FLAC", 1.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray options;
        for (auto* o : c.options)
            options.add (o);
        const auto written = render (c.name, options);

        EXPECT_EQ (written.formatName, c.framework);
        EXPECT_EQ (written.rate, 44100.0);
        EXPECT_EQ (written.channels, 2);
        EXPECT_EQ (written.bits, c.bits);
        EXPECT_EQ (written.isFloat, c.bits == 32);
        ASSERT_EQ (written.audio.left.size(), exact.left.size());
        if (c.bits == 32)
        {
            EXPECT_TRUE (sameBits (written.audio.left, exact.left));
            EXPECT_TRUE (sameBits (written.audio.right, exact.right));
        }
        else
            EXPECT_LE (errorInSteps (written.audio, exact, c.bits).largest, c.largestError + 1.0e-6);

        // sox reads the same header and, to far below a step, the same samples.
        EXPECT_EQ (soxInfo ("-c", file (c.name)), "2");
        EXPECT_EQ (soxInfo ("-r", file (c.name)), "44100");
        EXPECT_EQ (soxInfo ("-b", file (c.name)), juce::String (c.bits));
        EXPECT_EQ (soxInfo ("-e", file (c.name)), c.soxEncoding);
        const auto bySox = decodedBySox (file (c.name), file ("decoded.f32"));
        ASSERT_EQ (bySox.size(), 2 * exact.left.size());
        // sox holds samples as 32-bit integers and gives them back as floats of 24 bits.
        const double tolerance = c.bits == 32 ? std::ldexp (1.0, -24) : 0.01 / std::ldexp (1.0, c.bits - 1);
        double largest = 0.0;
        for (size_t i = 0; i < exact.left.size(); ++i)
            largest = std::max ({ largest, std::abs ((double) bySox[2 * i] - written.audio.left[i]),
                                  std::abs ((double) bySox[2 * i + 1] - written.audio.right[i]) });
        EXPECT_LE (largest, tolerance);
    }
}

TEST_F (RenderCommand, DitherErrorHasMeanZeroAndHalfAStepOfSpreadAndDependsOnlyOnTheAudio)
{
    // Against the float render of the same file: TPDF dither and rounding leave an
    // error of mean 0 and standard deviation 1/2 step (1/12 + 1/6 of a step squared),
    // whatever the signal; rounding alone stays within half a step.
    writeStereo (file ("in.wav"), bursts (44100, 3), 44100.0);
    ASSERT_TRUE (file ("in.wav").copyFileTo (file ("renamed.wav")));
    auto render = [&] (const char* input, const char* output, juce::StringArray extra)
    {
        extra.addArray ({ "--tail", "0.5", "--gravity", "0.9", path (file (input)), path (file (output)) });
        const auto result = runRender (extra);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return readAudio (file (output)).audio;
    };
    const auto exact = render ("in.wav", "float.wav", {});

    const auto dithered = errorInSteps (render ("in.wav", "dithered.wav", { "--bits", "16" }), exact, 16);
    EXPECT_LT (std::abs (dithered.mean), 0.01);
    EXPECT_NEAR (dithered.spread, 0.5, 0.02);
    EXPECT_LT (dithered.largest, 1.5);

    const auto rounded = errorInSteps (render ("in.wav", "rounded.wav", { "--bits", "16", "--no-dither" }), exact, 16);
    EXPECT_LT (std::abs (rounded.mean), 0.01);
    EXPECT_LE (rounded.largest, 0.5 + 1.0e-6);

    // The seed comes from the audio, not from the file's name or the moment.
    render ("renamed.wav", "again.wav", { "--bits", "16" });
    EXPECT_TRUE (sameBytes (file ("dithered.wav"), file ("again.wav")));
}

TEST (Quantiser, DitherMakesTheAverageCodeFollowTheSignalBetweenSteps)
{
    // Between steps, rounding alone always gives the nearest code; with dither the
    // codes average out to the signal itself.
    for (const double offset : { 0.0, 0.25, 0.5, -0.3, 0.9 })
    {
        SCOPED_TRACE (offset);
        const double value = 1000.0 + offset; // in 16-bit steps
        const auto sample = static_cast<float> (value / 32768.0);
        Quantiser dithered (16, true, 99), rounded (16, false, 0);
        double sum = 0.0;
        const int n = 200000;
        for (int i = 0; i < n; ++i)
        {
            const auto code = dithered (sample) / 65536;
            EXPECT_LE (std::abs (code - value), 1.5) << "a triangle one step wide each way, then rounding";
            sum += code;
        }
        EXPECT_NEAR (sum / n, value, 0.01);
        EXPECT_EQ (rounded (sample), static_cast<int> (std::round (value)) * 65536);
    }
}

TEST (Quantiser, FullScaleIsHeldAtTheLargestCodesAndEveryHeldSampleCounted)
{
    Quantiser q16 (16, false, 0);
    EXPECT_EQ (q16 (0.5f), 16384 * 65536);
    EXPECT_EQ (q16 (-1.0f), -32768 * 65536);
    EXPECT_EQ (q16.clipped, 0) << "-1 is a code of its own";
    EXPECT_EQ (q16 (32767.0f / 32768.0f), 32767 * 65536);
    EXPECT_EQ (q16 (1.0f), 32767 * 65536);
    EXPECT_EQ (q16 (-1.5f), -32768 * 65536);
    EXPECT_EQ (q16 (1.0e9f), 32767 * 65536);
    EXPECT_EQ (q16.clipped, 3);

    Quantiser q24 (24, false, 0);
    EXPECT_EQ (q24 (-0.25f), -2097152 * 256);
    EXPECT_EQ (q24 (2.0f), 8388607 * 256);
    EXPECT_EQ (q24.clipped, 1);
}

TEST_F (RenderCommand, ClippedSamplesAreCountedAndReportedButDoNotFailTheRender)
{
    // With mix at 0 the output is the input: 1000 frames at +-1.25 clip in both channels.
    std::vector<float> loud (1000);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = i % 2 == 0 ? 1.25f : -1.25f;
    writeWav (file ("loud.wav"), { loud, loud }, 44100.0);

    for (auto* output : { "loud16.wav", "loud24.flac" })
    {
        const auto result = runRender ({ "--mix", "0", "--tail", "0", "--bits", juce::String (output).contains ("16") ? "16" : "24",
                                         path (file ("loud.wav")), path (file (output)) });
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_EQ (result.output, "vorra-kelm-render: '" + path (file (output)) + "': 2000 samples clipped\n");
    }

    // A float file holds the overs as they are.
    const auto asFloat = runRender ({ "--mix", "0", "--tail", "0", path (file ("loud.wav")), path (file ("loud.wav")) + ".aiff" });
    EXPECT_EQ (asFloat.exitCode, 0);
    EXPECT_EQ (asFloat.output, "");
    EXPECT_GT (readAudio (file ("loud.wav.aiff")).audio.left[0], 1.2f);
}

namespace
{
/** An AIFF file: a FORM header around the chunks given (each id, then its bytes). */
juce::MemoryBlock aiffFile (const std::vector<std::pair<const char*, juce::MemoryBlock>>& chunks)
{
    juce::MemoryOutputStream body;
    body.write ("AIFF", 4);
    for (const auto& [id, bytes] : chunks)
    {
        body.write (id, 4);
        body.writeIntBigEndian (static_cast<int> (bytes.getSize()));
        body << bytes;
        if (bytes.getSize() % 2 != 0)
            body.writeByte (0);
    }
    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    file.writeIntBigEndian (static_cast<int> (body.getDataSize()));
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

/** A COMM chunk of 16-bit stereo at 48 kHz with `frames` frames. */
juce::MemoryBlock commonChunk (int frames)
{
    juce::MemoryOutputStream c;
    c.writeShortBigEndian (2);
    c.writeIntBigEndian (frames);
    c.writeShortBigEndian (16);
    const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    c.write (rate48k, sizeof rate48k);
    return c.getMemoryBlock();
}

juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryOutputStream b;
    for (auto v : values)
        b.writeByte (static_cast<char> (v));
    return b.getMemoryBlock();
}
} // namespace

// A marker or comment chunk says how many entries it holds, up to 65535. The reader
// takes what the chunk holds: a few bytes that claim the most entries open as they are,
// and a chunk that holds its entries is read whole.
TEST (AudioInput, MarkerChunksYieldNoMoreEntriesThanTheyHold)
{
    const auto sound = juce::MemoryBlock (16, true); // SSND: offset, block size, then 2 frames
    std::vector<std::pair<const char*, juce::MemoryBlock>> lying { { "COMM", commonChunk (2) }, { "SSND", sound } };
    for (int i = 0; i < 8; ++i)
    {
        lying.push_back ({ "MARK", bytesOf ({ 0xff, 0xff }) });  // 65535 markers, none there
        lying.push_back ({ "COMT", bytesOf ({ 0xff, 0xff }) });  // 65535 comments, none there
    }
    const auto lyingFile = aiffFile (lying);
    auto reader = vorra::render::createReader (std::make_unique<juce::MemoryInputStream> (lyingFile, false));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 2);
    EXPECT_LT (reader->metadataValues.size(), 16) << "entries made up past the chunks' ends";

    // Two markers, each id, position and a two-byte name padded to even length.
    const auto markers = bytesOf ({ 0, 2, 0, 1, 0, 0, 0, 0, 2, 'i', 'n', 0, 0, 2, 0, 0, 0, 1, 2, 'o', 'u', 0 });
    const auto wholeFile = aiffFile ({ { "COMM", commonChunk (2) }, { "MARK", markers }, { "SSND", sound } });
    reader = vorra::render::createReader (std::make_unique<juce::MemoryInputStream> (wholeFile, false));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues["NumCuePoints"], "2");
    EXPECT_EQ (reader->metadataValues["Cue1Offset"], "1");
    EXPECT_EQ (reader->metadataValues["CueLabel0Text"], "in");
    EXPECT_EQ (reader->metadataValues["CueLabel1Text"], "ou");
}

// A header may give a sample width no format has (65535 bits): no whole frame then fits
// the reader's buffer, and reading such a file used to loop for ever. It now fails.
TEST (AudioInput, FramesWiderThanAnyFormatFailToReadInsteadOfHanging)
{
    juce::MemoryOutputStream common;
    common.writeShortBigEndian (2);
    common.writeIntBigEndian (240);
    common.writeShortBigEndian (static_cast<short> (0xffff));
    const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    common.write (rate48k, sizeof rate48k);
    // The sound chunk first, so that its length cannot cap the frames the header promises.
    const auto file = aiffFile ({ { "SSND", juce::MemoryBlock (64, true) }, { "COMM", common.getMemoryBlock() } });

    auto reader = vorra::render::createReader (std::make_unique<juce::MemoryInputStream> (file, false));
    if (reader == nullptr)
        return; // refused at the door is as good
    juce::AudioBuffer<float> block (2, 256);
    EXPECT_FALSE (reader->read (block.getArrayOfWritePointers(), 2, 0, 256));
}

// Float files carry what their formats ask of non-integer data, so that the strict
// readers take them without a word: a WAV's "fmt " chunk has its size field and a
// "fact" chunk counts the frames.
TEST_F (RenderCommand, FloatFilesReadWithoutWarningsByStrictReaders)
{
    writeStereo (file ("in.wav"), bursts (4410), 44100.0);
    for (const char* name : { "float.wav", "float.aiff" })
    {
        SCOPED_TRACE (name);
        const auto result = runRender ({ "--tail", "0", "--quiet", path (file ("in.wav")), path (file (name)) });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto sox = runCommand ({ "sox", "--i", path (file (name)) });
        EXPECT_EQ (sox.exitCode, 0);
        EXPECT_FALSE (sox.output.contains ("WARN")) << sox.output;
        EXPECT_TRUE (sox.output.contains ("32-bit Floating Point PCM")) << sox.output;

        // sndfile-info marks each thing it finds amiss with "****".
        const auto sndfile = runCommand ({ "sndfile-info", path (file (name)) });
        EXPECT_EQ (sndfile.exitCode, 0);
        EXPECT_FALSE (sndfile.output.contains ("****")) << sndfile.output;
        EXPECT_TRUE (sndfile.output.containsIgnoreCase ("Frames      : 4410")) << sndfile.output;
    }

    juce::MemoryBlock wav;
    ASSERT_TRUE (file ("float.wav").loadFileAsData (wav));
    juce::MemoryInputStream in (wav, false);
    auto chunkAt = [&wav] (const char* id)
    {
        const auto* begin = static_cast<const char*> (wav.getData());
        const auto* end = begin + std::min<size_t> (wav.getSize(), 128);
        const auto* at = std::search (begin, end, id, id + 4);
        return at == end ? -1 : static_cast<int> (at - begin);
    };
    const int fmt = chunkAt ("fmt "), fact = chunkAt ("fact");
    ASSERT_GT (fmt, 0);
    ASSERT_GT (fact, 0);
    in.setPosition (fmt + 4);
    EXPECT_EQ (in.readInt(), 18);
    EXPECT_EQ (in.readShort(), 3); // IEEE float
    in.setPosition (fmt + 8 + 16);
    EXPECT_EQ (in.readShort(), 0); // no further format bytes
    in.setPosition (fact + 8);
    EXPECT_EQ (in.readInt(), 4410);
}

namespace
{
/** A stream that keeps a file's first bytes, where it is told to, and only counts the rest. */
class HeaderKeepingStream : public juce::OutputStream
{
public:
    using Head = std::array<unsigned char, 128>;
    explicit HeaderKeepingStream (Head& h) : head (h) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override { position = p; return true; }
    bool write (const void* data, size_t bytes) override
    {
        for (size_t i = 0; i < bytes && position + static_cast<juce::int64> (i) < static_cast<juce::int64> (head.size()); ++i)
            head[static_cast<size_t> (position) + i] = static_cast<const unsigned char*> (data)[i];
        position += static_cast<juce::int64> (bytes);
        return true;
    }

private:
    Head& head;
    juce::int64 position = 0;
};
} // namespace

// A float WAV of 4 GiB of samples no longer fits RIFF's 32-bit sizes: it becomes RF64,
// whose "ds64" chunk, written where the smaller file keeps a "JUNK" placeholder, holds
// the sizes and the frame count. The samples start where they did.
TEST (OutputFormat, FloatWavPastFourGibibytesBecomesRf64)
{
    HeaderKeepingStream::Head head {};
    auto writer = vorra::render::createStereoWriter ({ vorra::render::FileType::wav, 32 },
                                                     std::make_unique<HeaderKeepingStream> (head), 48000.0);
    ASSERT_NE (writer, nullptr);
    const auto beforeRf64 = head;

    const int blockFrames = 1 << 16;
    const juce::int64 frames = (juce::int64 { 1 } << 32) / 8; // exactly 4 GiB of stereo float samples
    juce::AudioBuffer<float> block (2, blockFrames);
    block.clear();
    for (juce::int64 written = 0; written < frames; written += blockFrames)
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, blockFrames));
    writer.reset(); // completes the header

    juce::MemoryInputStream in (head.data(), head.size(), false);
    auto id = [&in]
    {
        char c[4];
        in.read (c, 4);
        return std::string (c, 4);
    };
    EXPECT_EQ (id(), "RF64");
    EXPECT_EQ (in.readInt(), -1);
    EXPECT_EQ (id(), "WAVE");
    EXPECT_EQ (id(), "ds64");
    EXPECT_EQ (in.readInt(), 28);
    const auto dataBytes = juce::int64 { 1 } << 32;
    EXPECT_EQ (in.readInt64(), dataBytes + 86); // the RIFF size: all after its own field
    EXPECT_EQ (in.readInt64(), dataBytes);
    EXPECT_EQ (in.readInt64(), frames);
    EXPECT_EQ (in.readInt(), 0);
    EXPECT_EQ (id(), "fmt ");
    in.skipNextBytes (4 + 18);
    EXPECT_EQ (id(), "fact");
    EXPECT_EQ (in.readInt(), 4);
    EXPECT_EQ (in.readInt(), -1);
    EXPECT_EQ (id(), "data");
    EXPECT_EQ (in.readInt(), -1);

    // The header before RF64 had the same length and the same "fmt " chunk.
    const auto dataStart = in.getPosition();
    const auto fmt = beforeRf64.begin() + 12 + 36;
    EXPECT_TRUE (std::equal (fmt, fmt + 8 + 18, head.begin() + 12 + 36));
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (beforeRf64.data()) + 12, 4), "JUNK");
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (beforeRf64.data()) + dataStart - 8, 4), "data");
}
