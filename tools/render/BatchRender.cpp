#include "BatchRender.h"

#include "RenderFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#ifndef _WIN32
    #include <sched.h>
#endif

namespace vorra::render
{
namespace
{
struct Job
{
    juce::File input, output;
};

/** The cores this process may run on (fewer than the machine's under a scheduler
    that pins it). */
int availableCores()
{
#ifndef _WIN32
    cpu_set_t set;
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));
#endif
    return static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
}

//==============================================================================
/** Lines on stderr from any thread, and the progress bar on a terminal: one line,
    redrawn at most ten times a second, which a message clears before it is printed. */
class Console
{
public:
    explicit Console (bool showProgress) : barShown (showProgress) {}

    void message (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::fprintf (stderr, "%svorra-kelm-render: %s\n", barShown ? "\r\033[K" : "", text.toRawUTF8());
        std::fflush (stderr);
    }

    /** Bar, percentage, files done (when there are several), elapsed time and speed
        against real time. */
    void drawProgress (double fraction, int filesDone, int files, double audioSeconds)
    {
        if (! barShown)
            return;
        const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        const double speed = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
        const int filled = static_cast<int> (fraction * barWidth);
        const int minutes = static_cast<int> (elapsed / 60.0);
        const auto count = files > 1 ? "  " + juce::String (filesDone) + "/" + juce::String (files) + " files" : juce::String();

        const std::lock_guard<std::mutex> lock (mutex);
        std::fprintf (stderr, "\r[%s%s] %3d%%%s  %d:%04.1f  %.1fx realtime ",
                      std::string (static_cast<size_t> (filled), '#').c_str(),
                      std::string (static_cast<size_t> (barWidth - filled), '-').c_str(),
                      static_cast<int> (fraction * 100.0), count.toRawUTF8(), minutes, elapsed - 60.0 * minutes, speed);
        std::fflush (stderr);
    }

    void endProgress()
    {
        if (barShown)
            std::fputc ('\n', stderr);
    }

    const bool barShown;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int barWidth = 30;
    std::mutex mutex;
    Clock::time_point start = Clock::now();
};

//==============================================================================
/** The jobs the options ask for. An input whose output another input already renders
    to is reported and left out. */
std::vector<Job> makeJobs (const RenderOptions& options, Console& console, int& failed)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.outDir.isEmpty())
        return { { cwd.getChildFile (options.inputPaths.front()), cwd.getChildFile (options.outputPath) } };

    // Made when missing, so that many processes (GNU parallel, array jobs) can share one:
    // another may make it between the look and the making.
    const auto dir = cwd.getChildFile (options.outDir);
    if (dir.existsAsFile())
        fail ("cannot write to " + quoted (dir) + ": it is not a directory");
    if (const auto made = dir.createDirectory(); made.failed() && ! dir.isDirectory())
        fail ("cannot create " + quoted (dir) + ": " + made.getErrorMessage());

    std::vector<Job> jobs;
    std::map<juce::String, juce::File> renderedTo; // output path to the input rendered there
    for (const auto& path : options.inputPaths)
    {
        const auto input = cwd.getChildFile (path);
        const auto output = dir.getChildFile (input.getFileNameWithoutExtension() + options.outputExtension);
        const auto [earlier, isNew] = renderedTo.emplace (output.getFullPathName(), input);
        if (isNew)
            jobs.push_back ({ input, output });
        else
        {
            console.message (quoted (input) + " is left out: " + quoted (earlier->second) + " renders to " + quoted (output));
            ++failed;
        }
    }
    return jobs;
}

juce::String clippedMessage (const juce::File& output, long long clipped)
{
    return quoted (output) + ": " + juce::String (clipped) + (clipped == 1 ? " sample clipped" : " samples clipped");
}
} // namespace

int renderAll (const RenderOptions& options)
{
    const RenderSettings settings {
        options,
        options.statePath.isEmpty() ? juce::MemoryBlock()
                                    : readStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.statePath))
    };

    Console console (! options.quiet && ::isatty (STDERR_FILENO) != 0);
    int failed = 0;
    const auto jobs = makeJobs (options, console, failed);
    const int files = static_cast<int> (jobs.size()) + failed;
    if (! jobs.empty())
        for (const auto& removed : removeUnfinishedFilesOfDeadRenders (jobs.front().output.getParentDirectory()))
            console.message ("removed " + quoted (removed) + ", left by a render on this machine that died");

    const int threads = std::max (1, std::min ({ options.jobs > 0 ? options.jobs : availableCores(), static_cast<int> (jobs.size()), maxJobs }));
    std::vector<RenderProgress> progress (static_cast<size_t> (threads));
    std::atomic<size_t> nextJob { 0 };
    std::atomic<int> filesDone { failed }, filesFailed { failed };
    std::atomic<long long> finishedAudioMicroseconds { 0 };
    std::mutex doneMutex;
    std::condition_variable allDone;

    auto work = [&] (int slot)
    {
        auto& mine = progress[static_cast<size_t> (slot)];
        for (size_t j; (j = nextJob++) < jobs.size();)
        {
            try
            {
                const auto clipped = renderFile (jobs[j].input, jobs[j].output, settings, mine, slot);
                if (clipped > 0)
                    console.message (clippedMessage (jobs[j].output, clipped));
                finishedAudioMicroseconds += static_cast<long long> (1.0e6 * static_cast<double> (mine.total) / mine.sampleRate);
            }
            catch (const RenderError& e)
            {
                console.message (e.what());
                ++filesFailed;
            }
            catch (const std::exception& e) // out of memory, most likely
            {
                console.message ("cannot render " + quoted (jobs[j].input) + ": " + e.what());
                ++filesFailed;
            }
            mine.done = 0;
            mine.total = 0;
            {
                const std::lock_guard<std::mutex> lock (doneMutex);
                ++filesDone;
            }
            allDone.notify_one();
        }
    };

    removeUnfinishedFilesOnInterrupt();
    std::vector<std::thread> workers;
    for (int slot = 0; slot < threads; ++slot)
        workers.emplace_back (work, slot);

    if (console.barShown)
    {
        std::unique_lock<std::mutex> lock (doneMutex);
        for (bool finished = false; ! finished;)
        {
            finished = allDone.wait_for (lock, std::chrono::milliseconds (100), [&] { return filesDone == files; });
            double fraction = filesDone, audioSeconds = 1.0e-6 * static_cast<double> (finishedAudioMicroseconds.load());
            for (const auto& p : progress)
                if (const auto total = p.total.load(); total > 0)
                {
                    const auto done = static_cast<double> (p.done.load());
                    fraction += done / static_cast<double> (total);
                    audioSeconds += done / p.sampleRate;
                }
            console.drawProgress (std::min (1.0, fraction / std::max (1, files)), filesDone, files, audioSeconds);
        }
        console.endProgress();
    }

    for (auto& worker : workers)
        worker.join();

    if (filesFailed > 0 && files > 1)
        console.message (juce::String (filesFailed.load()) + " of " + juce::String (files) + " files failed");
    return filesFailed;
}
} // namespace vorra::render
