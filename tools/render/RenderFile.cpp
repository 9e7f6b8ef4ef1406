#include "RenderFile.h"

#include "HostSupport.h"
#include "PluginProcessor.h"
#include "PresetBank.h"
#include "Quantiser.h"
#include "StateBlob.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <FLAC/stream_decoder.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#ifdef _WIN32
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #ifndef WIN32_LEAN_AND_MEAN
        #define WIN32_LEAN_AND_MEAN
    #endif
    #include <windows.h>
#endif

namespace vorra::render
{
void fail (const juce::String& message) { throw RenderError (RenderError::Kind::failure, message); }

juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

namespace
{
//==============================================================================
/** The unfinished output of each render under way, one slot per thread, so that an
    interrupt can remove them. A slot's path is only read while it is armed. */
struct UnfinishedSlot
{
    std::atomic<bool> armed { false };
    char path[PATH_MAX] = {};
};
std::array<UnfinishedSlot, maxJobs> unfinished;

extern "C" void removeUnfinishedAndStop (int signal); // a signal handler, with C linkage

extern "C" void removeUnfinishedAndStop (int signal)
{
    for (auto& slot : unfinished)
        if (slot.armed.load())
            ::unlink (slot.path);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

//==============================================================================
/** An unfinished output is named `.NAME.partial-HOST-PID`: on a folder that several
    machines share, the machine's name says whose process wrote it, and only that
    machine can tell whether the process still runs. */
const juce::String unfinishedMarker = ".partial-";

juce::String thisMachine() { return juce::SystemStats::getComputerName(); }

juce::String unfinishedName (const juce::File& output)
{
    return "." + output.getFileName() + unfinishedMarker + thisMachine() + "-" + juce::String (static_cast<int> (::getpid()));
}

/** Whether no process of this id runs on this machine. One that runs under another
    user, or has taken over a dead render's id, counts as running. */
bool processIsGone (juce::int64 pid)
{
#ifdef _WIN32
    const auto process = ::OpenProcess (SYNCHRONIZE, FALSE, static_cast<DWORD> (pid));
    if (process == nullptr)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool exited = ::WaitForSingleObject (process, 0) == WAIT_OBJECT_0;
    ::CloseHandle (process);
    return exited;
#else
    return ::kill (static_cast<pid_t> (pid), 0) != 0 && errno == ESRCH;
#endif
}

/** The process id in the name of an unfinished output this machine wrote, or 0 for
    any other name. */
juce::int64 pidOfUnfinishedHere (const juce::String& name)
{
    const auto marker = unfinishedMarker + thisMachine() + "-";
    const int at = name.lastIndexOf (marker);
    if (thisMachine().isEmpty() || ! name.startsWithChar ('.') || at < 1)
        return 0;

    const auto outputName = name.substring (1, at);
    const auto pid = name.substring (at + marker.length());
    const bool outputOfOurs = fileTypeForExtension (outputName.fromLastOccurrenceOf (".", true, false)).has_value();
    if (! outputOfOurs || pid.isEmpty() || pid.length() > 9 || ! pid.containsOnly ("0123456789"))
        return 0;
    return pid.getLargeIntValue();
}

/** A hidden file beside the output that the render writes into, moved over the output
    only when complete and removed otherwise: no partial output is ever left under the
    output's name, and an existing file of that name stays untouched until then. */
class UnfinishedFile
{
public:
    UnfinishedFile (const juce::File& output, int slotIndex)
        : file (output.getSiblingFile (unfinishedName (output))),
          slot (unfinished[static_cast<size_t> (slotIndex)])
    {
        const auto path = file.getFullPathName().toStdString();
        if (path.size() < sizeof (slot.path)) // a path too long to keep cannot be removed on interrupt
        {
            std::memcpy (slot.path, path.c_str(), path.size() + 1);
            slot.armed = true;
        }
        file.deleteFile(); // a leftover of a killed run with the same process id; the stream would append to it
    }

    ~UnfinishedFile()
    {
        if (! moved)
            file.deleteFile();
        slot.armed = false;
    }

    /** Renames the file to the output; without `replace`, an output that has appeared
        meanwhile is kept and the render fails. */
    void moveTo (const juce::File& output, bool replace)
    {
#ifdef _WIN32
        const auto from = file.getFullPathName().toWideCharPointer(), to = output.getFullPathName().toWideCharPointer();
        if (! ::MoveFileExW (from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0))
        {
            const auto error = ::GetLastError();
            fail (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                      ? existsMessage (output)
                      : "cannot write " + quoted (output) + ": error " + juce::String (static_cast<int> (error)));
        }
#else
        const auto from = file.getFullPathName().toStdString(), to = output.getFullPathName().toStdString();
        int result = replace ? std::rename (from.c_str(), to.c_str())
                             : ::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (result != 0 && ! replace && errno == EINVAL) // a file system that cannot refuse to replace
        {
            if (output.exists())
                fail (existsMessage (output));
            result = std::rename (from.c_str(), to.c_str());
        }
        if (result != 0)
            fail (errno == EEXIST ? existsMessage (output) : "cannot write " + quoted (output) + ": " + juce::String (std::strerror (errno)));
#endif
        moved = true;
    }

    static juce::String existsMessage (const juce::File& output) { return quoted (output) + " exists; --overwrite replaces it"; }

    const juce::File file;

private:
    UnfinishedSlot& slot;
    bool moved = false;
};

//==============================================================================
/** What a FLAC file gives when decoded through to its end. */
struct FlacDecoding
{
    long long frames = 0;
    bool damaged = false; // a frame lost or failing its checksum
};

extern "C" FLAC__StreamDecoderWriteStatus countFlacFrames (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                            const FLAC__int32* const[], void* decoding);
extern "C" FLAC__StreamDecoderWriteStatus countFlacFrames (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                            const FLAC__int32* const[], void* decoding)
{
    static_cast<FlacDecoding*> (decoding)->frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

extern "C" void noteFlacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* decoding);
extern "C" void noteFlacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* decoding)
{
    static_cast<FlacDecoding*> (decoding)->damaged = true;
}

/** The framework's FLAC reader fills whatever it cannot decode with silence and reports
    success, so a cut file, or one whose header promises more than it holds, would render
    as if whole (and a header promising days would write days of output). The file is
    decoded once through to its end first, keeping nothing but the count, and refused
    unless every promised frame decodes cleanly. */
void checkFlacDecodesWhole (const juce::File& input, long long promised)
{
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)>
        decoder (FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        fail ("cannot read " + quoted (input) + ": out of memory");

    FlacDecoding decoding;
    FLAC__stream_decoder_set_md5_checking (decoder.get(), false);
    if (FLAC__stream_decoder_init_file (decoder.get(), input.getFullPathName().toRawUTF8(), countFlacFrames, nullptr,
                                        noteFlacError, &decoding)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        fail ("cannot read " + quoted (input));
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    FLAC__stream_decoder_finish (decoder.get());

    if (decoding.frames < promised)
        fail (quoted (input) + " is truncated: " + juce::String (decoding.frames) + " of the " + juce::String (promised)
              + " frames its header promises decode");
    if (decoding.damaged)
        fail (quoted (input) + " is corrupt: some of its frames do not decode");
}

std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& input)
{
    if (! input.exists())
        fail ("cannot read " + quoted (input) + ": no such file");
    if (input.isDirectory())
        fail ("cannot read " + quoted (input) + ": it is a directory");

    auto stream = std::make_unique<juce::FileInputStream> (input);
    if (! stream->openedOk())
        fail ("cannot read " + quoted (input) + ": " + stream->getStatus().getErrorMessage());

    auto reader = createReader (std::move (stream));
    if (reader == nullptr)
        fail (quoted (input) + " is not a WAV, AIFF or FLAC file, or it is corrupt");
    if (! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        fail (quoted (input) + " is corrupt: its header gives no usable sample rate or length");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        fail (quoted (input) + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo are supported");

    // The readers fill a short file with silence, which would render silently wrong:
    // a file must hold every frame its header promises.
    if (reader->getFormatName() == juce::FlacAudioFormat().getFormatName())
        checkFlacDecodesWhole (input, reader->lengthInSamples);
    else if (reader->lengthInSamples * static_cast<juce::int64> (reader->numChannels) * (reader->bitsPerSample / 8) > input.getSize())
        fail (quoted (input) + " is truncated: it holds less audio than its header promises");

    return reader;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    return a == b || std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

void checkOutputPath (const juce::File& output, const juce::File& input, bool overwrite)
{
    if (isSameFile (output, input))
        fail ("the output " + quoted (output) + " is the input file");
    if (output.isDirectory())
        fail ("cannot write " + quoted (output) + ": it is a directory");
    if (! output.getParentDirectory().isDirectory())
        fail ("cannot write " + quoted (output) + ": no such directory");
    if (output.exists() && ! overwrite)
        fail (UnfinishedFile::existsMessage (output));
}

/** Checks, by reading it back, that the finished file holds the whole render. */
void checkWritten (const juce::File& written, const juce::File& output, const OutputFormat& format, long long expectedLength)
{
    const auto reader = createReader (std::make_unique<juce::FileInputStream> (written));
    const bool complete = reader != nullptr && reader->numChannels == 2 && reader->lengthInSamples == expectedLength
                       && (format.type == FileType::flac || written.getSize() >= expectedLength * 2 * (format.bits / 8));
    if (! complete)
        fail ("cannot write " + quoted (output) + ": the file could not be written completely");
}

/** The dither's seed: a hash (64-bit FNV-1a) of the input's rate, channel count,
    length and the bits of its first 65536 frames as read. The same audio gives the
    same dither wherever, whenever and under whatever name it is rendered, and no
    render has to read its input twice. */
std::uint64_t ditherSeed (juce::AudioFormatReader& reader, const juce::File& input)
{
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash] (const void* data, size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ static_cast<const unsigned char*> (data)[i]) * 1099511628211ull;
    };

    const auto frames = static_cast<int> (std::min<juce::int64> (reader.lengthInSamples, 65536));
    const auto channels = static_cast<int> (reader.numChannels);
    add (&reader.sampleRate, sizeof (reader.sampleRate));
    add (&channels, sizeof (channels));
    add (&reader.lengthInSamples, sizeof (reader.lengthInSamples));

    juce::AudioBuffer<float> start (channels, std::max (frames, 1));
    if (! reader.read (start.getArrayOfWritePointers(), channels, 0, frames))
        fail ("cannot read " + quoted (input) + ": read error");
    for (int c = 0; c < channels; ++c)
        add (start.getReadPointer (c), static_cast<size_t> (frames) * sizeof (float));
    return hash;
}

//==============================================================================
/** The framework's parameter objects are made for one message thread, so processors
    are built, set up and destroyed one at a time; only their audio runs in parallel. */
std::mutex frameworkLock;

struct DeleteUnderLock
{
    void operator() (VorraAudioProcessor* p) const
    {
        const std::lock_guard<std::mutex> lock (frameworkLock);
        delete p;
    }
};
using ProcessorPointer = std::unique_ptr<VorraAudioProcessor, DeleteUnderLock>;

ProcessorPointer makeProcessor (const RenderSettings& settings)
{
    const std::lock_guard<std::mutex> lock (frameworkLock);
    ProcessorPointer processor (new VorraAudioProcessor());
    if (! settings.state.isEmpty())
        processor->setStateInformation (settings.state.getData(), static_cast<int> (settings.state.getSize()));
    if (settings.options.preset != nullptr)
        vorra::presets::applyPreset (*processor, *settings.options.preset);
    for (const auto& [id, value] : settings.options.parameterValues)
        vorra::host::setPlainValue (*processor, id, value);
    return processor;
}

/** Writes float blocks as they are, or quantised to integers for 16 and 24 bits. */
class SampleWriter
{
public:
    SampleWriter (std::unique_ptr<juce::AudioFormatWriter> w, const OutputFormat& format, bool dither, std::uint64_t seed, int blockSize)
        : writer (std::move (w))
    {
        if (! format.isFloat())
        {
            quantiser.emplace (format.bits, dither, seed);
            for (auto& channel : codes)
                channel.resize (static_cast<size_t> (blockSize));
        }
    }

    bool write (const juce::AudioBuffer<float>& block)
    {
        const int n = block.getNumSamples();
        if (! quantiser.has_value())
            return writer->writeFromAudioSampleBuffer (block, 0, n);

        // Frame by frame, left then right: the dither sequence does not depend on the block size.
        const float* left = block.getReadPointer (0);
        const float* right = block.getReadPointer (1);
        for (int i = 0; i < n; ++i)
        {
            codes[0][static_cast<size_t> (i)] = (*quantiser) (left[i]);
            codes[1][static_cast<size_t> (i)] = (*quantiser) (right[i]);
        }
        const int* channels[] = { codes[0].data(), codes[1].data(), nullptr };
        return writer->write (channels, n);
    }

    long long clipped() const { return quantiser.has_value() ? quantiser->clipped : 0; }

    /** Completes the header and closes the file. */
    void finish() { writer.reset(); }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::optional<Quantiser> quantiser;
    std::array<std::vector<int>, 2> codes;
};
} // namespace

//==============================================================================
juce::MemoryBlock readStateFile (const juce::File& file)
{
    if (! file.existsAsFile())
        fail ("cannot read state file " + quoted (file) + (file.isDirectory() ? ": it is a directory" : ": no such file"));

    juce::MemoryBlock blob;
    if (file.getSize() > INT_MAX || ! file.loadFileAsData (blob))
        fail ("cannot read state file " + quoted (file));

    if (vorra::plugins::kelm::parseStateBlob (blob.getData(), static_cast<int> (blob.getSize())) == nullptr)
        fail (quoted (file) + " is not a Vorra Kelm state file");
    return blob;
}

std::vector<juce::File> removeUnfinishedFilesOfDeadRenders (const juce::File& folder)
{
    std::vector<juce::File> removed;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + unfinishedMarker + "*",
                                                   juce::File::FollowSymlinks::no))
    {
        const auto pid = pidOfUnfinishedHere (file.getFileName());
        if (pid > 0 && pid != ::getpid() && ! file.isSymbolicLink() && processIsGone (pid) && file.deleteFile())
            removed.push_back (file);
    }
    return removed;
}

void removeUnfinishedFilesOnInterrupt()
{
    std::signal (SIGINT, removeUnfinishedAndStop);
    std::signal (SIGTERM, removeUnfinishedAndStop);
#ifdef SIGHUP // a closed terminal; Windows has none
    std::signal (SIGHUP, removeUnfinishedAndStop);
#endif
}

long long renderFile (const juce::File& input, const juce::File& output, const RenderSettings& settings,
                      RenderProgress& progress, int slot)
{
    const auto& options = settings.options;
    auto reader = openInput (input);
    checkOutputPath (output, input, options.overwrite);

    auto processor = makeProcessor (settings);

    const double rate = reader->sampleRate;
    const int blockSize = options.blockSize;
    const long long inputLength = reader->lengthInSamples;
    const double tailSeconds = options.tailSeconds.value_or (processor->getTailLengthSeconds());
    const long long totalLength = inputLength + std::llround (tailSeconds * rate);
    progress.sampleRate = rate;
    progress.total = totalLength;

    const bool dither = options.dither && ! options.format.isFloat();
    const auto seed = dither ? ditherSeed (*reader, input) : 0;

    UnfinishedFile unfinishedFile (output, slot);
    auto stream = std::make_unique<juce::FileOutputStream> (unfinishedFile.file);
    if (! stream->openedOk())
        fail ("cannot write " + quoted (output) + ": " + stream->getStatus().getErrorMessage());
    auto writer = createStereoWriter (options.format, std::move (stream), rate);
    if (writer == nullptr)
        fail ("cannot write " + quoted (output) + ": " + fileTypeName (options.format.type) + " cannot hold "
              + juce::String (options.format.bits) + "-bit audio at " + juce::String (rate) + " Hz");
    SampleWriter samples (std::move (writer), options.format, dither, seed, blockSize);

    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, blockSize);
    if (options.settle)
        vorra::host::runUntilSmoothingSettles (*processor);

    // The input, then the tail's silence, in one run of consecutive blocks.
    juce::AudioBuffer<float> storage (2, blockSize);
    juce::MidiBuffer midi;
    for (long long position = 0; position < totalLength; position += blockSize)
    {
        const int n = static_cast<int> (std::min<long long> (blockSize, totalLength - position));
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
        block.clear();

        const int fromInput = static_cast<int> (std::clamp<long long> (inputLength - position, 0, n));
        if (fromInput > 0)
        {
            if (! reader->read (block.getArrayOfWritePointers(), static_cast<int> (reader->numChannels), position, fromInput))
                fail ("cannot read " + quoted (input) + ": read error");
            if (reader->numChannels == 1) // a mono source feeds both inputs, as on a stereo insert
                block.copyFrom (1, 0, block, 0, 0, fromInput);
        }

        processor->processBlock (block, midi);

        if (! samples.write (block))
            fail ("cannot write " + quoted (output) + ": write error (is the disk full?)");
        progress.done.store (position + n, std::memory_order_relaxed);
    }

    samples.finish();
    checkWritten (unfinishedFile.file, output, options.format, totalLength);
    unfinishedFile.moveTo (output, options.overwrite);
    return samples.clipped();
}
} // namespace vorra::render
