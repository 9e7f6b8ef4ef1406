#include "OutputFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorra::render
{
namespace
{
/** 32-bit float files the way their formats define them, which the framework either
    does not write (AIFF-C "fl32") or writes without the parts its format asks of
    non-integer data (WAV: the framework's 16-byte "fmt " and no "fact" chunk, which
    strict readers warn about). The header is written first with the lengths at zero
    and again when the writer is deleted, when they are known; it has the same size
    either way, so the samples never move. */
class FloatFileWriter : public juce::AudioFormatWriter
{
public:
    enum class Container
    {
        aiffC,
        wave
    };

    FloatFileWriter (Container c, juce::OutputStream* out, double rate, unsigned int channels)
        : AudioFormatWriter (out, c == Container::aiffC ? "AIFF file" : "WAV file", rate, channels, 32),
          container (c)
    {
        usesFloatingPointData = true;
        headerPosition = out->getPosition();
        ok = writeHeader();
    }

    ~FloatFileWriter() override
    {
        if (ok && output->setPosition (headerPosition))
            writeHeader();
        output->flush();
    }

    bool write (const int** data, int numSamples) override
    {
        // Floats arrive as the bits of int pointers: usesFloatingPointData is set.
        const auto bytes = static_cast<std::uint64_t> (numSamples) * numChannels * 4;
        if (! ok || (container == Container::aiffC && dataBytes() + bytes > aiffMaxDataBytes))
            return false;

        scratch.resize (static_cast<size_t> (bytes));
        auto* out = scratch.data();
        for (int i = 0; i < numSamples; ++i)
            for (unsigned int c = 0; c < numChannels; ++c)
            {
                std::uint32_t bits;
                std::memcpy (&bits, reinterpret_cast<const float*> (data[c]) + i, 4);
                bits = container == Container::aiffC ? juce::ByteOrder::swapIfLittleEndian (bits)
                                                     : juce::ByteOrder::swapIfBigEndian (bits);
                std::memcpy (out, &bits, 4);
                out += 4;
            }

        framesWritten += static_cast<std::uint64_t> (numSamples);
        return output->write (scratch.data(), scratch.size());
    }

private:
    // AIFF-C's FORM size must fit in 32 bits; a WAV past 4 GiB becomes RF64.
    static constexpr std::uint64_t aiffMaxDataBytes = 0xffffffffu - 128;

    std::uint64_t dataBytes() const { return framesWritten * numChannels * 4; }

    bool writeHeader() { return container == Container::aiffC ? writeAiffHeader() : writeWaveHeader(); }

    bool writeAiffHeader()
    {
        static constexpr int commSize = 18 + 4 + 22; // common fields, "fl32", its name as a Pascal string
        auto& out = *output;
        const auto data = static_cast<std::uint32_t> (dataBytes());
        return out.write ("FORM", 4)
            && out.writeIntBigEndian (static_cast<int> (4 + 12 + (8 + commSize) + (16 + data)))
            && out.write ("AIFC", 4)
            && out.write ("FVER", 4) && out.writeIntBigEndian (4) && out.writeIntBigEndian (static_cast<int> (0xa2805140u))
            && out.write ("COMM", 4) && out.writeIntBigEndian (commSize)
            && out.writeShortBigEndian (static_cast<short> (numChannels))
            && out.writeIntBigEndian (static_cast<int> (framesWritten))
            && out.writeShortBigEndian (32)
            && writeExtended (sampleRate)
            && out.write ("fl32", 4)
            && out.writeByte (21) && out.write ("32-bit floating point", 21) // 1 + 21 bytes: even, no pad
            && out.write ("SSND", 4) && out.writeIntBigEndian (static_cast<int> (8 + data))
            && out.writeIntBigEndian (0) && out.writeIntBigEndian (0); // offset, block size
    }

    /** WAVE_FORMAT_IEEE_FLOAT with the extended "fmt " (its size field, 0) and the
        "fact" chunk's frame count. Up to 4 GiB a RIFF file whose "JUNK" holds the
        place of RF64's "ds64"; beyond, RF64, whose 32-bit sizes read "see ds64". */
    bool writeWaveHeader()
    {
        static constexpr std::uint32_t ds64Size = 28, fmtSize = 18, factSize = 4;
        static constexpr std::uint32_t seeDs64 = 0xffffffffu;
        const auto data = dataBytes(); // a whole number of 4-byte samples: even, no pad
        const auto riffSize = 4 + (8 + ds64Size) + (8 + fmtSize) + (8 + factSize) + 8 + data;
        const bool rf64 = riffSize > 0xffffffffu;
        const auto riffField = [rf64] (std::uint64_t size) { return static_cast<int> (rf64 ? seeDs64 : size); };
        const auto blockAlign = numChannels * 4;

        auto& out = *output;
        return out.write (rf64 ? "RF64" : "RIFF", 4) && out.writeInt (riffField (riffSize))
            && out.write ("WAVE", 4)
            && out.write (rf64 ? "ds64" : "JUNK", 4) && out.writeInt (static_cast<int> (ds64Size))
            && out.writeInt64 (static_cast<juce::int64> (rf64 ? riffSize : 0))
            && out.writeInt64 (static_cast<juce::int64> (rf64 ? data : 0))
            && out.writeInt64 (static_cast<juce::int64> (rf64 ? framesWritten : 0))
            && out.writeInt (0) // no table of other chunks' sizes
            && out.write ("fmt ", 4) && out.writeInt (static_cast<int> (fmtSize))
            && out.writeShort (3) // WAVE_FORMAT_IEEE_FLOAT
            && out.writeShort (static_cast<short> (numChannels))
            && out.writeInt (static_cast<int> (sampleRate))
            && out.writeInt (static_cast<int> (sampleRate * blockAlign))
            && out.writeShort (static_cast<short> (blockAlign))
            && out.writeShort (32)
            && out.writeShort (0) // no further format bytes
            && out.write ("fact", 4) && out.writeInt (static_cast<int> (factSize)) && out.writeInt (riffField (framesWritten))
            && out.write ("data", 4) && out.writeInt (riffField (data));
    }

    /** The sample rate as an 80-bit IEEE extended number, as AIFF stores it. */
    bool writeExtended (double value)
    {
        int exponent = 0;
        const double mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, mantissa in [0.5, 1)
        const auto bits = static_cast<std::uint64_t> (std::ldexp (mantissa, 64));
        char bytes[10];
        const auto biased = static_cast<std::uint16_t> (16382 + exponent);
        bytes[0] = static_cast<char> (biased >> 8);
        bytes[1] = static_cast<char> (biased & 0xff);
        for (int i = 0; i < 8; ++i)
            bytes[2 + i] = static_cast<char> ((bits >> (56 - 8 * i)) & 0xff);
        return output->write (bytes, 10);
    }

    const Container container;
    juce::int64 headerPosition = 0;
    std::uint64_t framesWritten = 0;
    std::vector<char> scratch;
    bool ok = false;
};
} // namespace

std::optional<FileType> fileTypeForExtension (juce::String extension)
{
    extension = extension.trimCharactersAtStart (".").toLowerCase();
    if (extension == "wav")
        return FileType::wav;
    if (extension == "aiff" || extension == "aif")
        return FileType::aiff;
    if (extension == "flac")
        return FileType::flac;
    return std::nullopt;
}

juce::String fileTypeName (FileType type)
{
    switch (type)
    {
        case FileType::wav: return "WAV";
        case FileType::aiff: return "AIFF";
        case FileType::flac: return "FLAC";
    }
    return {};
}

int defaultBits (FileType type) { return type == FileType::flac ? 24 : 32; }

bool canHold (FileType type, int bits) { return bits == 16 || bits == 24 || (bits == 32 && type != FileType::flac); }

std::unique_ptr<juce::AudioFormatWriter> createStereoWriter (const OutputFormat& format,
                                                             std::unique_ptr<juce::OutputStream> stream,
                                                             double sampleRate)
{
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (format.isFloat())
    {
        using Container = FloatFileWriter::Container;
        writer = std::make_unique<FloatFileWriter> (format.type == FileType::aiff ? Container::aiffC : Container::wave,
                                                    stream.get(), sampleRate, 2);
    }
    else
    {
        std::unique_ptr<juce::AudioFormat> type;
        switch (format.type)
        {
            case FileType::wav: type = std::make_unique<juce::WavAudioFormat>(); break;
            case FileType::aiff: type = std::make_unique<juce::AiffAudioFormat>(); break;
            case FileType::flac: type = std::make_unique<juce::FlacAudioFormat>(); break;
        }
        const int flacDefaultCompression = 5; // the quality option the FLAC tools use by default
        writer.reset (type->createWriterFor (stream.get(), sampleRate, 2, format.bits, {},
                                             format.type == FileType::flac ? flacDefaultCompression : 0));
    }
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

std::unique_ptr<juce::AudioFormatReader> createReader (std::unique_ptr<juce::InputStream> stream)
{
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));
}
} // namespace vorra::render
