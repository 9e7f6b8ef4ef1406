// processBlock at 48 kHz on the music-like input (MusicLikeInput.h), at the block sizes
// hosts use, in the states a user hits: settled, gliding through a change of every
// parameter, and silence after the effect has rung. The processor's own (widest) build.
#include "CpuTime.h"
#include "HostSupport.h"
#include "MusicLikeInput.h"

#include <string>
#include <vector>

namespace
{
using vorra::plugins::kelm::smoothedCount;
using vorra::plugins::kelm::smoothedParameterIds;

constexpr int rate = VORRA_MUSIC_RATE;
constexpr int ringUpFrames = VORRA_RING_UP_SECONDS * rate;
/** Each case measures the same 10 s of audio at every block size. */
constexpr int measuredFrames = 10 * rate;

enum class UseState
{
    settled,
    gliding,
    silence
};

const std::vector<float>* musicLikeInput()
{
    static const auto sides = []
    {
        const long frames = ringUpFrames + measuredFrames + 1024; // the last block may run past
        std::vector<std::vector<float>> s (2, std::vector<float> (static_cast<size_t> (frames)));
        vorraMusicLikeInput (s[0].data(), s[1].data(), frames);
        return s;
    }();
    return sides.data();
}

void setGlidingParameters (VorraAudioProcessor& processor, const VorraBenchSetting& setting, bool moved)
{
    for (size_t i = 0; i < smoothedCount; ++i)
        vorra::host::setPlainValue (processor, smoothedParameterIds[i], vorraGlideValue (&setting, static_cast<int> (i), moved));
}

void processMusic (benchmark::State& state, const VorraBenchSetting& setting, UseState use, int blockSize)
{
    const auto* input = musicLikeInput();
    VorraAudioProcessor processor;
    for (int i = 0; i < setting.count; ++i)
        vorra::host::setPlainValue (processor, setting.values[i].id, setting.values[i].value);
    processor.prepareToPlay (rate, blockSize);
    // Settled at once rather than by running: the set-up then plays only blocks of the
    // size measured, so a profile of the whole run is a profile of those blocks.
    vorra::host::jumpSmoothingToParameters (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto play = [&] (int start)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            if (start < 0)
                buffer.clear (ch, 0, blockSize);
            else
                buffer.copyFrom (ch, 0, input[ch].data() + start, blockSize);
        }
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };
    for (int start = 0; start < ringUpFrames; start += blockSize)
        play (start);

    long long block = 0;
    const double cpuStart = vorra::bench::threadCpuSeconds();
    for (auto _ : state)
    {
        if (use == UseState::gliding && block % VORRA_GLIDE_FLIP_BLOCKS == 0)
            setGlidingParameters (processor, setting, (block / VORRA_GLIDE_FLIP_BLOCKS) % 2 == 0);
        play (use == UseState::silence ? -1 : ringUpFrames + static_cast<int> (block) * blockSize);
        ++block;
    }
    vorra::bench::reportPerSample (state, vorra::bench::threadCpuSeconds() - cpuStart,
                                   static_cast<double> (state.iterations()) * blockSize, rate);
}

// Named like music/every-stage/gliding/32/avx512: filter with, for example,
// --benchmark_filter='music/every-stage/.*/(32|256)/'.
const bool registered = []
{
    const auto build = vorra::plugins::kelm::buildName (vorra::plugins::kelm::bestInstructionSet());
    for (const auto& setting : vorraBenchSettings)
        for (const auto& [useName, use] : { std::pair { "settled", UseState::settled },
                                            std::pair { "gliding", UseState::gliding },
                                            std::pair { "silence", UseState::silence } })
            for (const int blockSize : { 32, 64, 256, 1024 })
            {
                const auto name = std::string ("music/") + setting.name + "/" + useName + "/" + std::to_string (blockSize) + "/" + build;
                benchmark::RegisterBenchmark (name.c_str(), [&setting, use = use, blockSize] (benchmark::State& state)
                                              { processMusic (state, setting, use, blockSize); })
                    ->Iterations ((measuredFrames + blockSize - 1) / blockSize)
                    ->Unit (benchmark::kMicrosecond);
            }
    return true;
}();
} // namespace
