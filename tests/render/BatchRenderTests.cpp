// Many files at once: each as it would be alone, failures named, nothing overwritten
// or left half-written.
#include "RenderTestSupport.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace render_testing;

namespace
{
class BatchRender : public RenderCommand
{
protected:
    void SetUp() override
    {
        RenderCommand::SetUp();
        ASSERT_TRUE (file ("in").createDirectory() && file ("out").createDirectory());
    }

    /** Three short inputs of different shapes: stereo float, mono 16-bit at another rate. */
    void writeInputs()
    {
        writeStereo (file ("in/a.wav"), bursts (9000, 1), 44100.0);
        writeWav (file ("in/b.wav"), { bursts (7000, 2).left }, 48000.0, 16);
        writeStereo (file ("in/c.wav"), bursts (12000, 3), 44100.0);
    }

    // Scatter draws random numbers: a processor shared between files would show.
    const juce::StringArray settings { "--tail", "0.3", "--shimmer", "0.6", "--scatter", "0.5" };
};
} // namespace

TEST_F (BatchRender, EveryFileComesOutBitForBitAsItsRenderAlone)
{
    writeInputs();
    ASSERT_TRUE (file ("alone").createDirectory());
    for (auto* name : { "a", "b", "c" })
    {
        auto args = settings;
        args.addArray ({ "--bits", "16", path (file ("in/" + juce::String (name) + ".wav")), path (file ("alone/" + juce::String (name) + ".flac")) });
        const auto result = runRender (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    auto args = settings;
    args.addArray ({ "--bits", "16", "--format", "flac", "--jobs", "2", "--out-dir", path (file ("made/here")),
                     path (file ("in/a.wav")), path (file ("in/b.wav")), path (file ("in/c.wav")) });
    const auto result = runRender (args);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (result.output, "") << "nothing but errors when stderr is not a terminal";

    for (auto* name : { "a", "b", "c" })
        EXPECT_TRUE (sameBytes (file ("alone/" + juce::String (name) + ".flac"), file ("made/here/" + juce::String (name) + ".flac")));
    EXPECT_EQ (readAudio (file ("made/here/b.flac")).rate, 48000.0);
}

TEST_F (BatchRender, BadFilesAreNamedTheOthersRenderAndTheExitStatusSaysSo)
{
    writeInputs();
    ASSERT_TRUE (file ("in/text.wav").replaceWithText ("not audio"));
    ASSERT_TRUE (file ("in/again").createDirectory());
    writeStereo (file ("in/again/a.wav"), bursts (100), 44100.0);
    writeFlac (file ("in/cut.flac"), bursts (20000), 44100.0, 0.5);

    auto args = settings;
    args.addArray ({ "--jobs", "2", "--out-dir", path (file ("out")), path (file ("in/a.wav")), path (file ("in/text.wav")),
                     path (file ("in/missing.wav")), path (file ("in/again/a.wav")), path (file ("in/cut.flac")), path (file ("in/c.wav")) });
    const auto result = runRender (args);

    EXPECT_EQ (result.exitCode, 1);
    const auto lines = juce::StringArray::fromLines (result.output.trimEnd());
    EXPECT_EQ (lines.size(), 5) << result.output;
    EXPECT_TRUE (result.output.contains ("vorra-kelm-render: '" + path (file ("in/cut.flac")) + "' is truncated: ")) << result.output;
    EXPECT_TRUE (lines.contains ("vorra-kelm-render: '" + path (file ("in/text.wav")) + "' is not a WAV, AIFF or FLAC file, or it is corrupt"));
    EXPECT_TRUE (lines.contains ("vorra-kelm-render: cannot read '" + path (file ("in/missing.wav")) + "': no such file"));
    EXPECT_TRUE (lines.contains ("vorra-kelm-render: '" + path (file ("in/again/a.wav")) + "' is left out: '" + path (file ("in/a.wav"))
                                 + "' renders to '" + path (file ("out/a.wav")) + "'"));
    EXPECT_EQ (lines[lines.size() - 1], "vorra-kelm-render: 4 of 6 files failed");

    EXPECT_EQ (readAudio (file ("out/a.wav")).audio.left.size(), 9000u + 13230u);
    EXPECT_EQ (readAudio (file ("out/c.wav")).audio.left.size(), 12000u + 13230u);
    EXPECT_EQ (file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "nothing else, hidden or not";
}

TEST_F (BatchRender, ExistingOutputsAreKeptUnlessOverwrite)
{
    writeInputs();
    ASSERT_TRUE (file ("out/a.aiff").replaceWithText ("an older render"));
    juce::StringArray args { "--tail", "0", "--format", "aiff", "--out-dir", path (file ("out")), path (file ("in/a.wav")), path (file ("in/c.wav")) };

    const auto kept = runRender (args);
    EXPECT_EQ (kept.exitCode, 1);
    EXPECT_TRUE (kept.output.contains ("'" + path (file ("out/a.aiff")) + "' exists; --overwrite replaces it")) << kept.output;
    EXPECT_EQ (file ("out/a.aiff").loadFileAsString(), "an older render");
    EXPECT_EQ (readAudio (file ("out/c.aiff")).audio.left.size(), 12000u);

    args.add ("--overwrite");
    const auto replaced = runRender (args);
    EXPECT_EQ (replaced.exitCode, 0) << replaced.output;
    EXPECT_EQ (readAudio (file ("out/a.aiff")).audio.left.size(), 9000u);
}

TEST_F (BatchRender, OneProgressBarOnATerminal)
{
    writeInputs();
    // script(1) gives the renderer a terminal for stderr.
    const auto command = juce::String (VORRA_RENDER_COMMAND).quoted() + " --tail 0 --out-dir " + path (file ("out")).quoted() + " "
                       + path (file ("in/a.wav")).quoted() + " " + path (file ("in/c.wav")).quoted();
    const auto result = runCommand ({ "script", "-qec", command, "/dev/null" });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("] 100%  2/2 files")) << result.output;
    EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << "one line, redrawn in place: " << result.output;
}

TEST_F (BatchRender, AnInterruptRemovesEveryUnfinishedFile)
{
    writeInputs();
    const juce::StringArray args { VORRA_RENDER_COMMAND, "--tail", "3600", "--jobs", "2", "--out-dir", path (file ("out")),
                                   path (file ("in/a.wav")), path (file ("in/c.wav")) };
    std::vector<std::string> strings;
    for (auto& a : args)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    // An hour of tail each: both files are still being written when the interrupt comes.
    for (int i = 0; i < 400 && file ("out").getNumberOfChildFiles (juce::File::findFiles, "*.partial-*") < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (file ("out").getNumberOfChildFiles (juce::File::findFiles, "*.partial-*"), 2);

    ::kill (pid, SIGINT);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT);
    EXPECT_EQ (file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (BatchRender, ARunRemovesTheUnfinishedFilesOfDeadRendersHereAndNothingElse)
{
    writeInputs();
    // A process id that has just ended, and one that runs (this test's).
    char trueCommand[] = "/bin/true";
    char* trueArgv[] = { trueCommand, nullptr };
    pid_t ended = 0;
    ASSERT_EQ (posix_spawn (&ended, trueArgv[0], nullptr, nullptr, trueArgv, environ), 0);
    ASSERT_EQ (::waitpid (ended, nullptr, 0), ended);
    const auto here = juce::SystemStats::getComputerName(), dead = juce::String (ended), live = juce::String (::getpid());

    const struct
    {
        juce::String name;
        bool removed;
    } cases[] = {
        { ".a.flac.partial-" + here + "-" + dead, true },
        { ".other.wav.partial-" + here + "-" + dead, true },   // another output's, in the same folder
        { ".a.flac.partial-" + here + "-" + live, false },     // a render still running here
        { ".a.flac.partial-elsewhere-" + dead, false },        // another machine's, on a shared folder
        { ".a.flac.partial-" + dead, false },                  // a name that does not say the machine
        { ".notes.txt.partial-" + here + "-" + dead, false },  // not an output the renderer writes
        { "a.flac.partial-" + here + "-" + dead, false },      // not hidden
        { ".a.flac.partial-" + here + "-" + dead + "x", false },
    };
    for (const auto& c : cases)
        ASSERT_TRUE (file ("out/" + c.name).replaceWithText ("half a render"));
    ASSERT_TRUE (file ("kept.txt").replaceWithText ("not the renderer's"));
    ASSERT_TRUE (file ("kept.txt").createSymbolicLink (file ("out/.b.flac.partial-" + here + "-" + dead), false));

    const auto result = runRender ({ "--tail", "0", "--format", "flac", "--out-dir", path (file ("out")), path (file ("in/a.wav")) });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (file ("out/a.flac").existsAsFile());
    for (const auto& c : cases)
    {
        EXPECT_EQ (file ("out/" + c.name).exists(), ! c.removed) << c.name;
        EXPECT_EQ (result.output.contains ("removed '" + path (file ("out/" + c.name)) + "', left by a render on this machine that died"),
                   c.removed)
            << result.output;
    }
    EXPECT_TRUE (file ("out/.b.flac.partial-" + here + "-" + dead).isSymbolicLink());
    EXPECT_EQ (file ("kept.txt").loadFileAsString(), "not the renderer's");
}
