// processBlock at 48 kHz in blocks of 512, as a host drives it, on a steady noise input.
#include "CpuTime.h"
#include "HostSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using Settings = std::vector<std::pair<const char*, float>>;

void processBlocks (benchmark::State& state, vorra::plugins::kelm::InstructionSet build, const Settings& settings)
{
    VorraAudioProcessor processor;
    processor.instructionSet = build;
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
    const double cpuStart = vorra::bench::threadCpuSeconds();
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    vorra::bench::reportPerSample (state, vorra::bench::threadCpuSeconds() - cpuStart,
                                   static_cast<double> (state.iterations()) * blockSize, sampleRate);
}

const Settings defaults {};

/** A typical long ambient setting: a large, slow, dark-ish space, fully wet. */
const Settings longAmbient { { vorra::plugins::kelm::ID::size, 0.9f }, { vorra::plugins::kelm::ID::gravity, 0.9f },
                             { vorra::plugins::kelm::ID::damping, 0.3f }, { vorra::plugins::kelm::ID::drift, 0.5f },
                             { vorra::plugins::kelm::ID::mix, 1.0f } };

const Settings everyStage { { vorra::plugins::kelm::ID::size, 1.0f },    { vorra::plugins::kelm::ID::gravity, 1.0f },
                            { vorra::plugins::kelm::ID::shimmer, 1.0f }, { vorra::plugins::kelm::ID::scatter, 1.0f },
                            { vorra::plugins::kelm::ID::chop, 1.0f },    { vorra::plugins::kelm::ID::drift, 1.0f },
                            { vorra::plugins::kelm::ID::mix, 1.0f } };

/** Each setting through each build of the sample loop this machine can run, named
    like processBlockEveryStage/avx2; the processor's own choice is the widest. */
const bool registered = []
{
    using namespace vorra::plugins::kelm;
    for (auto build : everyInstructionSet)
    {
        if (! canRun (build))
            continue;
        for (const auto& [name, settings] : { std::pair { "processBlockDefaults", &defaults },
                                              std::pair { "processBlockLongAmbient", &longAmbient },
                                              std::pair { "processBlockEveryStage", &everyStage } })
        {
            benchmark::RegisterBenchmark ((std::string (name) + "/" + buildName (build)).c_str(),
                                          [build, s = settings] (benchmark::State& state) { processBlocks (state, build, *s); });
        }
    }
    return true;
}();
} // namespace
