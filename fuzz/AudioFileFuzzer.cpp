// Feeds arbitrary bytes to the renderer's audio input: the same readers (WAV, AIFF, FLAC)
// opened through the same call, then read in blocks as a render reads them.
#include "FuzzTarget.h"
#include "OutputFormat.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto reader = vorra::render::createReader (std::make_unique<juce::MemoryInputStream> (data, size, true));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2 || ! (reader->sampleRate > 0.0))
        return 0;

    // A header may promise hours; a few short blocks from the start are enough to
    // exercise every path of the readers (longer reads only decode more of the same,
    // and made this target a hundred times slower than the others).
    constexpr int blockSize = 1024;
    const auto frames = std::min<juce::int64> (reader->lengthInSamples, 4 * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    for (juce::int64 position = 0; position < frames; position += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, frames - position));
        if (! reader->read (block.getArrayOfWritePointers(), static_cast<int> (reader->numChannels), position, n))
            break;
    }
    return 0;
}
