// processBlock at 48 kHz in blocks of 512, as a host drives it, on a steady noise input.
#include "HostSupport.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <utility>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void processBlocks (benchmark::State& state, const std::vector<std::pair<const char*, float>>& settings)
{
    VorraAudioProcessor processor;
    for (const auto& [id, value] : settings)
        vorra::host::setPlainValue (processor, id, value);
    processor.prepareToPlay (sampleRate, blockSize);
    vorra::host::runUntilSmoothingSettles (processor); // so that every stage asked for is really running

    juce::AudioBuffer<float> input (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;

    // Per stereo sample and against real time, on the CPU time of the one core used.
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_sample"] = cpuSeconds * 1.0e9 / samples;
    state.counters["x_realtime"] = samples / sampleRate / cpuSeconds;
}

void processBlockDefaults (benchmark::State& state) { processBlocks (state, {}); }

void processBlockEveryStage (benchmark::State& state)
{
    using namespace vorra::plugins::kelm;
    processBlocks (state, { { ID::size, 1.0f }, { ID::gravity, 1.0f }, { ID::shimmer, 1.0f }, { ID::scatter, 1.0f },
                            { ID::chop, 1.0f }, { ID::drift, 1.0f }, { ID::mix, 1.0f } });
}

/** A typical long ambient setting: a large, slow, dark-ish space, fully wet. */
void processBlockLongAmbient (benchmark::State& state)
{
    using namespace vorra::plugins::kelm;
    processBlocks (state, { { ID::size, 0.9f }, { ID::gravity, 0.9f }, { ID::damping, 0.3f }, { ID::drift, 0.5f },
                            { ID::mix, 1.0f } });
}
} // namespace

BENCHMARK (processBlockDefaults);
BENCHMARK (processBlockLongAmbient);
BENCHMARK (processBlockEveryStage);
