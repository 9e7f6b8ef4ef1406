// The renderer as a user runs it: through the built command, on real files.
#include "RenderTestSupport.h"

#include <map>

using namespace render_testing;

// The expected samples come from a processor run inside the test, with no settling and the same
// block size as the command. The comparison is bit for bit, so a different block split or an extra
// warm-up pass in the command would show.
TEST_F (RenderCommand, NoSettleEqualsTheProcessorDrivenDirectlyWithTheSameBlocks)
{
    // An impulse, then the default tail (the processor's 10 s) in the same run of blocks.
    const auto input = impulse (3000, 1.0f, -0.5f);
    writeStereo (file ("in.wav"), input, 44100.0);

    // No --tail is given, so the default of 10 s applies: 10 * 44100 = 441000 frames after the
    // input's 3000.
    const auto result = runRender ({ "--no-settle", "--block", "512", path (file ("in.wav")), path (file ("out.wav")) });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (result.output, "") << "nothing but errors when stderr is not a terminal";

    // The zeros are appended before the run, not rendered separately, because 3000 is no multiple
    // of 512. The sixth block holds the last 440 input frames and the first 72 of the tail, and
    // the processor must see it whole.
    auto expected = input;
    expected.left.resize (3000 + 441000, 0.0f);
    expected.right.resize (3000 + 441000, 0.0f);
    auto processor = preparedProcessor (44100.0, 512);
    expected = run (*processor, expected, 512);

    const auto written = readAudio (file ("out.wav"));
    EXPECT_EQ (written.rate, 44100.0);
    EXPECT_EQ (written.channels, 2);
    EXPECT_EQ (written.bits, 32);
    EXPECT_TRUE (written.isFloat);
    EXPECT_TRUE (sameBits (written.audio.left, expected.left));
    EXPECT_TRUE (sameBits (written.audio.right, expected.right));
}

// Two separate runs of the command are compared bit for bit, so the test also relies on a render
// giving the same samples each time for the same input and options.
TEST_F (RenderCommand, MonoFeedsBothInputsAndOutputKeepsTheInputsRate)
{
    // A 16-bit mono file at 48 kHz renders as the same signal on both channels would.
    const auto mono = bursts (4000).left;
    // Writing at 16 bits rounds the samples, so the stereo file is built from what the reader
    // returns and not from the unrounded bursts. Otherwise the two inputs would differ by up to a
    // rounding step and could not render alike.
    writeWav (file ("mono.wav"), { mono }, 48000.0, 16);
    const auto asRead = readAudio (file ("mono.wav")).audio.left;
    writeWav (file ("stereo.wav"), { asRead, asRead }, 48000.0);

    for (auto* name : { "mono", "stereo" })
    {
        // The temporary String lives until the end of this full expression, so the raw pointer
        // stays valid for the call to file().
        const auto in = file ((juce::String (name) + ".wav").toRawUTF8());
        const auto out = in.getSiblingFile (juce::String (name) + "-out.wav");
        const auto result = runRender ({ "--tail", "0.25", "--drift", "1", "--shimmer", "0.7", path (in), path (out) });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    const auto fromMono = readAudio (file ("mono-out.wav"));
    const auto fromStereo = readAudio (file ("stereo-out.wav"));
    EXPECT_EQ (fromMono.rate, 48000.0);
    EXPECT_EQ (fromMono.channels, 2);
    // The 0.25 s tail is counted at the input's own rate: 0.25 * 48000 = 12000 frames. At 44.1 kHz
    // it would be 11025.
    EXPECT_EQ (fromMono.audio.left.size(), 4000u + 12000u);
    EXPECT_TRUE (sameBits (fromMono.audio.left, fromStereo.audio.left));
    EXPECT_TRUE (sameBits (fromMono.audio.right, fromStereo.audio.right));
}

// Each check measures how far the render lies from the dry input. A tiny difference means mix was
// at 0 from the first sample, and a large one means wet signal got in, either from smoothing that
// had not settled or from a mix of 1.
TEST_F (RenderCommand, ValuesAreInForceFromTheFirstSampleUnlessNoSettle)
{
    // With mix at 0 a settled render is the dry signal to within the settling tolerance;
    // from a fresh start the smoothing still holds mix near its restart value of 0.5.
    // A state file with mix at 0 does the same, and an option given with it wins.
    const auto input = bursts (6000);
    writeStereo (file ("in.wav"), input, 44100.0);

    // The state file is made by a real processor's own getStateInformation, so its format is
    // whatever the plugin itself saves. Only mix is set before saving.
    VorraAudioProcessor source;
    setPlainValue (source, ID::mix, 0.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    ASSERT_TRUE (file ("dry.state").replaceWithData (blob.getData(), blob.getSize()));

    // The caller's options go first and the common ones after them. A tail of 0 keeps the render
    // as long as the input so the two can be compared sample by sample, and --overwrite is needed
    // because all four calls write the same out.wav.
    auto difference = [&] (juce::StringArray options)
    {
        options.addArray ({ "--tail", "0", "--overwrite", path (file ("in.wav")), path (file ("out.wav")) });
        const auto result = runRender (options);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a lambda that returns one.
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return largestDifference (readAudio (file ("out.wav")).audio, input);
    };

    EXPECT_LT (difference ({ "--mix", "0" }), 1.0e-5f);
    EXPECT_GT (difference ({ "--mix", "0", "--no-settle" }), 0.05f);
    EXPECT_LT (difference ({ "--state", path (file ("dry.state")) }), 1.0e-5f);
    // The state file asks for mix 0 and the option for mix 1. If the state were applied last, the
    // output would be dry and the difference close to 0.
    EXPECT_GT (difference ({ "--state", path (file ("dry.state")), "--mix", "1" }), 0.05f);
}

TEST_F (RenderCommand, AnExistingOutputIsReplacedOnlyWithOverwriteAndNothingElseIsLeft)
{
    writeStereo (file ("in.wav"), impulse (100), 44100.0);
    ASSERT_TRUE (file ("out.wav").replaceWithText ("an older render"));
    // The same arguments serve both runs, so --overwrite is the only thing that differs between
    // the refusal and the success.
    const juce::StringArray args { "--tail", "0.01", "--quiet", path (file ("in.wav")), path (file ("out.wav")) };

    const auto refused = runRender (args);
    EXPECT_EQ (refused.exitCode, 1);
    // The whole text is compared, not a part of it, which also shows that --quiet does not silence
    // errors.
    EXPECT_EQ (refused.output.trimEnd(), "vorra-kelm-render: '" + path (file ("out.wav")) + "' exists; --overwrite replaces it");
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "an older render");

    auto withOverwrite = args;
    withOverwrite.insert (0, "--overwrite");
    const auto result = runRender (withOverwrite);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // A tail of 0.01 s at 44100 Hz adds 441 frames to the 100 of the input. Reading it as audio
    // also proves that the old text is gone.
    EXPECT_EQ (readAudio (file ("out.wav")).audio.left.size(), 100u + 441u);
    EXPECT_EQ (allFiles(), juce::StringArray ({ "in.wav", "out.wav" })) << "no temporary left behind";
}

TEST_F (RenderCommand, HelpListsEveryOptionOnALineOfItsOwn)
{
    // The manual page is made from this text, so every option starts a line.
    const auto result = runRender ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.startsWith ("Usage: vorra-kelm-render [options] INPUT OUTPUT\n"
                                           "  or:  vorra-kelm-render [options] --out-dir DIR INPUT...\n")) << result.output;
    // Each name is searched for with a newline and two spaces before it, so a mention inside
    // another option's description does not count. The trailing space ends the name and its
    // placeholder, so a longer word cannot match in its place.
    for (auto* option : { "--size V ", "--gravity V ", "--damping V ", "--shimmer V ", "--scatter V ", "--chop V ",
                          "--drift V ", "--mix V ", "--freeze V ", "--state FILE ", "--block N ", "--tail SECONDS ",
                          "--no-settle ", "--bits N ", "--no-dither ", "--out-dir DIR ", "--format EXT ", "--jobs N ",
                          "--overwrite ", "--quiet ", "--help " })
        EXPECT_TRUE (result.output.contains ("\n  " + juce::String (option))) << option;
    EXPECT_TRUE (result.output.contains ("--gravity V        set Gravity, from 0 to 1 (default 0.72)")) << result.output;
    EXPECT_TRUE (result.output.contains ("TPDF dither"));
}

// Every row of the table runs the command once on the same directory, then checks the exit code,
// the one-line message and that no file was added, removed or replaced. The rows share their
// files, so a run that changed one would upset those after it.
TEST_F (RenderCommand, BadInputGetsOneLineErrorAndLeavesTheOutputAlone)
{
    writeStereo (file ("in.wav"), impulse (100), 44100.0);
    writeWav (file ("three.wav"), { std::vector<float> (64), std::vector<float> (64), std::vector<float> (64) }, 44100.0);
    file ("text.wav").replaceWithText ("just some words, not audio");
    // The array holds zero bytes, so its length must come from sizeof and not from a string
    // function, which would stop after the fifth byte. The 1 taken off is the literal's closing
    // zero.
    const char corruptWav[] = "RIFF\x10\0\0\0WAVEfmt garbage";
    file ("corrupt.wav").replaceWithData (corruptWav, sizeof (corruptWav) - 1);
    {
        juce::MemoryBlock whole;
        file ("in.wav").loadFileAsData (whole);
        // Only the end is cut off, so the header still promises the full length and the fault is
        // in the data alone.
        file ("truncated.wav").replaceWithData (whole.getData(), whole.getSize() - 200);
    }
    // The length field after the four-byte mark is 0x0b, or 11, which is just the length of "not
    // any XML". The header therefore agrees with the text, and the refusal has to come from
    // parsing it.
    const char badState[] = "VC2!\x0b\0\0\0not any XML"; // the right header around text that is not XML
    file ("bad.state").replaceWithData (badState, sizeof (badState));
    // The 14 bytes are 4 of mark, 4 of length and the 6 characters of "<S>&#x". No closing zero is
    // written, so the text stops at the very end of the file.
    file ("cut-reference.state").replaceWithData ("VC2!\x06\0\0\0<S>&#x", 14); // text ending inside a character reference
    file ("folder").createDirectory();
    file ("folder.wav").createDirectory();

    const std::map<juce::String, juce::String> paths {
        { "IN", path (file ("in.wav")) },           { "OUT", path (file ("out.wav")) },
        { "MISSING", path (file ("missing.wav")) }, { "FOLDER", path (file ("folder")) },
        { "TEXT", path (file ("text.wav")) },       { "CORRUPT", path (file ("corrupt.wav")) },
        { "TRUNCATED", path (file ("truncated.wav")) }, { "THREE", path (file ("three.wav")) },
        { "BADSTATE", path (file ("bad.state")) },  { "NODIR", path (file ("nowhere/out.wav")) },
        { "CUTREFERENCE", path (file ("cut-reference.state")) },
        { "IN_AGAIN", path (dir) + "/./in.wav" },   { "MP3", path (file ("out.mp3")) },
        { "FLAC", path (file ("out.flac")) },        { "UNDER_A_FILE", path (file ("in.wav/sub")) },        { "FOLDER_WAV", path (file ("folder.wav")) },
    };

    struct Case
    {
        const char* what;
        std::vector<const char*> args;
        const char* message;
    };
    // Many rows name OUT, which already exists, and give no --overwrite. Their own message is
    // still the one expected, so those faults must be reported ahead of the existing output. The
    // same holds for IN_AGAIN, which must be called the input file and not merely an existing one.
    // Values are given both as "--size=-0.1" and as "--tail", "-1", so a leading minus must not be
    // taken for an option in either form.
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
        { "state ending inside a reference", { "--state", "CUTREFERENCE", "IN", "OUT" }, "is not a Vorra Kelm state file" },
        { "missing state", { "--state", "MISSING", "IN", "OUT" }, "cannot read state file" },
        { "output directory missing", { "IN", "NODIR" }, "cannot write" },
        { "output is a directory", { "IN", "FOLDER" }, "is a directory: --out-dir DIR renders into one" },
        { "output is a directory with an extension", { "IN", "FOLDER_WAV" }, "folder.wav': it is a directory" },
        { "output is the input", { "IN", "IN_AGAIN" }, "is the input file" },
        { "output exists", { "IN", "OUT" }, "out.wav' exists; --overwrite replaces it" },
        { "unknown output extension", { "IN", "MP3" }, "cannot tell the format of '" },
        { "bits not offered", { "--bits", "20", "IN", "OUT" }, "--bits: 20 is not 16, 24 or 32" },
        { "float FLAC", { "--bits", "32", "IN", "FLAC" }, "FLAC holds 16 or 24 bits, not 32" },
        { "format without a folder", { "--format", "flac", "IN", "OUT" }, "--format goes with --out-dir" },
        { "unknown format", { "--out-dir", "FOLDER", "--format", "mp3", "IN" }, "--format: 'mp3' is not one of" },
        { "no jobs", { "--jobs", "0", "IN", "OUT" }, "--jobs: 0 is outside 1 to 256" },
        { "no inputs for the folder", { "--out-dir", "FOLDER" }, "expected INPUT files" },
        { "folder cannot be made", { "--out-dir", "UNDER_A_FILE", "IN" }, "in.wav/sub': " },
        { "folder is a file", { "--out-dir", "IN", "IN" }, "it is not a directory" },
    };

    ASSERT_TRUE (file ("out.wav").replaceWithText ("precious"));
    const auto inputBefore = file ("in.wav").loadFileAsString();
    // Taken once all the files above are in place, and with directories included, so that a folder
    // created by a failed --out-dir run would be noticed too.
    const auto filesBefore = dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args;
        // An argument found in the map becomes its path; anything else, such as an option or a
        // number, is passed as it stands.
        for (auto* a : c.args)
            args.add (paths.count (a) != 0 ? paths.at (a) : juce::String (a));

        const auto result = runRender (args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.startsWith ("vorra-kelm-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // The trim removes the final line end, so a newline still found means a second line of
        // output.
        EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << "one line: " << result.output;

        EXPECT_EQ (file ("out.wav").loadFileAsString(), "precious");
        EXPECT_EQ (file ("in.wav").loadFileAsString(), inputBefore);
        EXPECT_EQ (dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*"), filesBefore) << "nothing created";
    }
}

TEST_F (RenderCommand, FlacThatDecodesToLessThanItsHeaderPromisesIsRefused)
{
    // Two seconds of noise bursts, whole and cut to an eighth.
    writeFlac (file ("whole.flac"), bursts (88200), 44100.0);
    // The last argument is the fraction of the file to keep, so the header still counts 88200
    // frames while about an eighth of the bytes remain.
    writeFlac (file ("cut.flac"), bursts (88200), 44100.0, 0.125);
    juce::MemoryBlock whole;
    ASSERT_TRUE (file ("whole.flac").loadFileAsData (whole));

    // STREAMINFO's 36-bit frame count (the low 36 bits of bytes 18 to 25) claims about 27 hours.
    auto lying = whole;
    // Byte 18 is where the packed field of rate, channels, depth and frame count begins: 4 bytes
    // of "fLaC", 4 of block header and 10 of block and frame sizes come before it.
    auto* info = static_cast<uint8_t*> (lying.getData()) + 18;
    const uint64_t claimed = 4278192480u;
    // The count's top 4 bits share this byte with the end of the sample depth, so the upper half
    // is kept. The claimed count is below 2^32, so the lower half becomes 0 and the loop writes
    // the other 32 bits, highest byte first: ff 00 09 60.
    info[3] = static_cast<uint8_t> ((info[3] & 0xf0) | (claimed >> 32));
    for (int i = 0; i < 4; ++i)
        info[4 + i] = static_cast<uint8_t> (claimed >> (24 - 8 * i));
    file ("lying.flac").replaceWithData (lying.getData(), lying.getSize());
    // A frame's worth of bytes zeroed in the middle: its checksum fails and sync is lost.
    auto damaged = whole;
    std::memset (static_cast<char*> (damaged.getData()) + damaged.getSize() / 2, 0, 200);
    file ("damaged.flac").replaceWithData (damaged.getData(), damaged.getSize());

    // The intact file must render first. That shows the refusals below come from the changes made
    // to the copies and not from FLAC input as such.
    ASSERT_EQ (runRender ({ "--tail", "0.1", path (file ("whole.flac")), path (file ("whole-out.wav")) }).exitCode, 0);
    EXPECT_EQ (readAudio (file ("whole-out.wav")).audio.left.size(), 88200u + 4410u);

    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        { "cut.flac", "' is truncated: " },
        { "lying.flac", "' is truncated: 88200 of the 4278192480 frames its header promises decode" },
        { "damaged.flac", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = file (juce::String (c.name) + ".wav");
        const auto result = runRender ({ path (file (c.name)), path (out) });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.startsWith ("vorra-kelm-render: '" + path (file (c.name)))) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // The decoder finds the shortfall only after samples have been read, so this checks that a
        // render which fails midway leaves no partial output under the final name.
        EXPECT_FALSE (out.exists());
    }
    // The one output present is that of the intact file, and no temporary from the three failed
    // runs remains.
    EXPECT_EQ (allFiles(), juce::StringArray ({ "cut.flac", "damaged.flac", "lying.flac", "whole-out.wav", "whole.flac" }));
}
