// processBlock at 48 kHz on silence once the sound has died, on the rest path and with the
// full path forced, at the block sizes hosts use. The processor's own (widest) build.
//
// Set-up: 1 s of the music-like input (MusicLikeInput.h), then silence until the engine
// rests. A setting whose wash rings on for good (every-stage: size 1 and gravity 1) never
// gets there by itself; after restUntilSeconds of silence it is released, as a host does
// when it stops, which clears the wash. Both paths then measure the same 10 s of silence.
#include "CpuTime.h"
#include "HostSupport.h"
#include "MusicLikeInput.h"

#include <string>
#include <vector>

namespace
{
using vorra::plugins::kelm::Path;

constexpr int rate = VORRA_MUSIC_RATE;
constexpr int burstFrames = rate;
constexpr int restUntilSeconds = 240;
/** Each case measures the same 10 s of audio at every block size. */
constexpr int measuredFrames = 10 * rate;

void processSilence (benchmark::State& state, const VorraBenchSetting& setting, Path path, int blockSize)
{
    VorraAudioProcessor processor;
    for (int i = 0; i < setting.count; ++i)
        vorra::host::setPlainValue (processor, setting.values[i].id, setting.values[i].value);
    processor.prepareToPlay (rate, blockSize);
    vorra::host::jumpSmoothingToParameters (processor);

    std::vector<std::vector<float>> burst (2, std::vector<float> (burstFrames));
    vorraMusicLikeInput (burst[0].data(), burst[1].data(), burstFrames);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start + blockSize <= burstFrames; start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, burst[static_cast<size_t> (ch)].data() + start, blockSize);
        processor.processBlock (buffer, midi);
    }
    const auto silentBlock = [&]
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };
    for (long frames = 0; processor.samplesAtRest == 0 && frames < static_cast<long> (restUntilSeconds) * rate; frames += blockSize)
        silentBlock();
    if (processor.samplesAtRest == 0)
        processor.releaseResources();
    silentBlock();
    if (processor.samplesAtRest == 0)
    {
        state.SkipWithError ("the engine did not come to rest");
        return;
    }

    processor.path = path;
    const auto restedBefore = processor.samplesAtRest;
    const double cpuStart = vorra::bench::threadCpuSeconds();
    for (auto _ : state)
        silentBlock();
    vorra::bench::reportPerSample (state, vorra::bench::threadCpuSeconds() - cpuStart,
                                   static_cast<double> (state.iterations()) * blockSize, rate);
    state.counters["rested"] = static_cast<double> (processor.samplesAtRest - restedBefore)
                               / (static_cast<double> (state.iterations()) * blockSize);
}

// Named like rest/every-stage/rest/256/avx512 and rest/every-stage/full/256/avx512.
const bool registered = []
{
    const auto build = vorra::plugins::kelm::buildName (vorra::plugins::kelm::bestInstructionSet());
    for (const auto& setting : vorraBenchSettings)
        for (const auto& [pathName, path] : { std::pair { "rest", Path::restWhenSilent }, std::pair { "full", Path::alwaysFull } })
            for (const int blockSize : { 32, 256, 1024 })
            {
                const auto name = std::string ("rest/") + setting.name + "/" + pathName + "/" + std::to_string (blockSize) + "/" + build;
                benchmark::RegisterBenchmark (name.c_str(), [&setting, path = path, blockSize] (benchmark::State& state)
                                              { processSilence (state, setting, path, blockSize); })
                    ->Iterations ((measuredFrames + blockSize - 1) / blockSize)
                    ->Unit (benchmark::kMicrosecond);
            }
    return true;
}();
} // namespace
