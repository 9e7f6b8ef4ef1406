#pragma once

#include "RenderOptions.h"

#include <atomic>
#include <vector>

namespace vorra::render
{
/** What every file of a run shares: the options and the state file's contents. */
struct RenderSettings
{
    const RenderOptions& options;
    juce::MemoryBlock state; // empty: start from the defaults
};

/** How far one render has come, read by the progress display while it runs. */
struct RenderProgress
{
    std::atomic<long long> done { 0 }, total { 0 };
    std::atomic<double> sampleRate { 0.0 };
};

/** Reads a state file, refusing what the processor would silently ignore. */
juce::MemoryBlock readStateFile (const juce::File& file);

/** Renders one input to one output with a processor of its own: the result does not
    depend on what else runs at the same time. `slot` (below maxJobs, one per thread)
    names where its unfinished file is registered for removal if the process is
    interrupted. Returns the number of samples clipped; throws RenderError, leaving
    no file behind. */
long long renderFile (const juce::File& input, const juce::File& output, const RenderSettings& settings,
                      RenderProgress& progress, int slot);

/** Removes from the folder the unfinished outputs that renders on this machine left
    when they died (a `kill -9`, a power cut): those whose name gives this machine and
    a process id that no longer runs here. Returns what it removed. */
std::vector<juce::File> removeUnfinishedFilesOfDeadRenders (const juce::File& folder);

/** Removes the unfinished files of every render under way, then dies of the signal. */
void removeUnfinishedFilesOnInterrupt();

[[noreturn]] void fail (const juce::String& message);
juce::String quoted (const juce::File& f);
} // namespace vorra::render
