// A small VST3 host built on the framework's own hosting classes. It loads the built
// bundle and compares what a host sees with the processor driven directly (the files
// that `vorra_system_tool render PREFIX` wrote for the same parameter values):
//
//   vorra_vst3_host BUNDLE.vst3 PREFIX [ID=NORMALISED...]
//
// where BUNDLE.vst3 may be --installed: the plug-in as a host finds it, by a scan of the
// folders where VST3 plug-ins are installed;
//
// or loads a .vstpreset file into the plug-in as a host's preset browser does and prints
// the component state the plug-in then saves (in the framework's memory-block text):
//
//   vorra_vst3_host --load-preset BUNDLE.vst3 FILE.vstpreset
//
// or loads INSTANCES instances, prepared but given no block and no run loop, and prints
// how often the process's other threads (the plug-in's) woke in SECONDS:
//
//   vorra_vst3_host --idle BUNDLE.vst3 INSTANCES SECONDS
//
// or opens the plug-in's editor in a window titled "Vorra VST3 editor" and sets the
// editor's scale (the host's scale, which the framework passes on to the plug-in) to
// each SCALE in turn, printing "scale S: WxH" once the window has taken the size the
// plug-in asked for, and holding it there for HOLD seconds (for a capture):
//
//   vorra_vst3_host --editor BUNDLE.vst3 HOLD SCALE...
//
// or opens it as a host that passes no scale does, driving the module through the
// SDK's interfaces directly (Vst3ViewWithoutScale.cpp), and prints
// "scale none: WxH":
//
//   vorra_vst3_host --editor-without-scale BUNDLE.vst3 HOLD
//
// It links its own copy of the framework, not the product's shared code: the product
// reaches it only through the bundle.

#include "TestSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <limits>
#if JUCE_LINUX
 #include <unistd.h>
#endif
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace
{
bool failed = false;

void expect (bool condition, const juce::String& what)
{
    if (! condition)
    {
        std::cerr << "FAIL: " << what << std::endl;
        failed = true;
    }
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, vorra::systest::sampleRate,
                                                          vorra::systest::maximumBlockSize, error);
    if (instance == nullptr)
        std::cerr << "FAIL: could not load the bundle: " << error << std::endl;
    return instance;
}

/** The plug-in's own parameters, without the bypass switch that the VST3 format adds. */
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.add (parameter);
    return result;
}

/** The plug-in's own state inside the host's wrapping of the component state. */
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

void checkBuses (juce::AudioPluginInstance& instance)
{
    using Set = juce::AudioChannelSet;
    expect (instance.getBusCount (true) == 1 && instance.getBusCount (false) == 1, "one input and one output bus");
    expect (instance.getMainBusNumInputChannels() == 2 && instance.getMainBusNumOutputChannels() == 2, "stereo in and out");

    for (const auto& set : { Set::mono(), Set::create5point1(), Set::quadraphonic() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        expect (! instance.checkBusesLayoutSupported (layout), set.getDescription() + " in and out is refused");
    }
    juce::AudioProcessor::BusesLayout mixed;
    mixed.inputBuses.add (Set::mono());
    mixed.outputBuses.add (Set::stereo());
    expect (! instance.checkBusesLayoutSupported (mixed), "mono in, stereo out is refused");
    expect (instance.getMainBusNumInputChannels() == 2 && instance.getMainBusNumOutputChannels() == 2, "still stereo after the queries");
}

void checkParameters (juce::AudioPluginInstance& instance, const juce::StringArray& referenceLines)
{
    const auto parameters = ownParameters (instance);
    expect (parameters.size() == referenceLines.size(), "expected " + juce::String (referenceLines.size())
                                                            + " parameters, the host sees " + juce::String (parameters.size()));
    for (int i = 0; i < std::min (parameters.size(), referenceLines.size()); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (referenceLines[i], "\t", {});
        const auto name = parameters[i]->getName (64);
        expect (name == fields[1], "parameter " + juce::String (i) + " is \"" + name + "\", expected \"" + fields[1] + "\"");
        expect (std::abs (parameters[i]->getDefaultValue() - fields[2].getFloatValue()) < 1.0e-6f,
                name + " defaults to " + juce::String (parameters[i]->getDefaultValue()) + ", expected " + fields[2]);
    }
}

void setValues (juce::AudioPluginInstance& instance, const juce::StringArray& referenceLines, const juce::StringArray& assignments)
{
    const auto parameters = ownParameters (instance);
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
        bool found = false;
        for (int i = 0; i < std::min (parameters.size(), referenceLines.size()); ++i)
            if (referenceLines[i].upToFirstOccurrenceOf ("\t", false, false) == id)
            {
                parameters[i]->setValueNotifyingHost (assignment.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
                found = true;
            }
        expect (found, "no parameter " + id);
    }
}

void checkStateRoundTrip (juce::VST3PluginFormat& format, const juce::PluginDescription& description,
                          juce::AudioPluginInstance& instance, const juce::MemoryBlock& referenceBlob)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto component = componentState (saved);
    expect (component.getSize() >= referenceBlob.getSize()
                && std::memcmp (component.getData(), referenceBlob.getData(), referenceBlob.getSize()) == 0,
            "the component state starts with the processor's own blob");

    auto fresh = load (format, description);
    if (fresh == nullptr)
        return (void) expect (false, "second instance");
    fresh->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    expect (componentState (again) == component, "a fresh instance given the state returns the same blob");

    const auto before = ownParameters (instance), after = ownParameters (*fresh);
    for (int i = 0; i < std::min (before.size(), after.size()); ++i)
        expect (before[i]->getValue() == after[i]->getValue(), before[i]->getName (64) + " survives the round trip");
}

/** The plug-in of the bundle, the only one it holds; null (reported) otherwise. */
std::unique_ptr<juce::PluginDescription> describeBundle (juce::VST3PluginFormat& format, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle);
    if (descriptions.size() != 1)
    {
        std::cerr << "FAIL: expected one plug-in in " << bundle << ", found " << descriptions.size() << std::endl;
        return nullptr;
    }
    return std::make_unique<juce::PluginDescription> (*descriptions[0]);
}

/** What a scan of the format's default folders finds named after the plug-in, the only
    one; empty (reported) otherwise. That is the bundle, except on Windows, where the
    framework's scan goes into the bundle and returns the module, which is what its
    Windows host opens. */
juce::String findInstalled (juce::VST3PluginFormat& format)
{
    juce::StringArray found;
    for (const auto& path : format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false))
        if (juce::File (path).getFileName() == "Vorra Kelm.vst3")
            found.add (path);
    if (found.size() != 1)
    {
        std::cerr << "FAIL: expected one \"Vorra Kelm.vst3\" in " << format.getDefaultLocationsToSearch().toString()
                  << ", found " << found.size() << std::endl;
        return {};
    }
    std::cout << "found " << found[0] << std::endl;
    return found[0];
}

int loadPresetFile (const juce::String& bundle, const juce::File& presetFile)
{
    juce::VST3PluginFormat format;
    const auto description = describeBundle (format, bundle);
    auto instance = description != nullptr ? load (format, *description) : nullptr;
    if (instance == nullptr)
        return 1;

    juce::MemoryBlock preset;
    if (! presetFile.loadFileAsData (preset))
        return std::cerr << "FAIL: cannot read " << presetFile.getFullPathName() << std::endl, 1;
    struct PresetLoader : juce::ExtensionsVisitor
    {
        explicit PresetLoader (const juce::MemoryBlock& p) : file (p) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        const juce::MemoryBlock& file;
        bool loaded = false;
    } loader (preset);
    instance->getExtensions (loader);
    if (! loader.loaded)
        return std::cerr << "FAIL: the plug-in refuses " << presetFile.getFullPathName() << std::endl, 1;

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    std::cout << componentState (saved).toBase64Encoding() << std::endl;
    return 0;
}

void checkRender (juce::AudioPluginInstance& instance, const juce::MemoryBlock& reference)
{
    using namespace vorra::systest;
    std::vector<float> left, right;
    makeInput (left, right);

    instance.setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    instance.prepareToPlay (sampleRate, maximumBlockSize);
    juce::AudioBuffer<float> buffer (2, maximumBlockSize);
    juce::MidiBuffer midi;
    forEachBlock ([&] (int start, int length)
    {
        buffer.setSize (2, length, false, false, true);
        buffer.copyFrom (0, 0, left.data() + start, length);
        buffer.copyFrom (1, 0, right.data() + start, length);
        instance.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), length, left.data() + start);
        std::copy_n (buffer.getReadPointer (1), length, right.data() + start);
    });
    instance.releaseResources();

    const auto* expected = static_cast<const float*> (reference.getData());
    expect (reference.getSize() == left.size() * 2 * sizeof (float), "reference render has the test's length");
    if (reference.getSize() != left.size() * 2 * sizeof (float))
        return;

    int mismatches = 0, first = -1;
    for (size_t n = 0; n < left.size(); ++n)
        if (left[n] != expected[2 * n] || right[n] != expected[2 * n + 1])
            if (mismatches++ == 0)
                first = static_cast<int> (n);
    expect (mismatches == 0, juce::String (mismatches) + " frames differ from the direct render, the first at " + juce::String (first));

    float peak = 0.0f;
    for (size_t n = 0; n < left.size(); ++n)
        peak = std::max ({ peak, std::abs (left[n]), std::abs (right[n]) });
    std::cout << "rendered " << left.size() << " frames through the VST3, peak " << peak << std::endl;
    expect (peak > 0.01f, "the render is not silent");
}
/** A buggy automation lane or modulator hands each parameter in turn a NaN as its
    normalised value; the wrapper's clamp lets it through. The sound must go on. */
void checkNonFiniteAutomation (juce::AudioPluginInstance& instance)
{
    using namespace vorra::systest;
    const auto parameters = ownParameters (instance);
    instance.prepareToPlay (sampleRate, maximumBlockSize);
    juce::AudioBuffer<float> buffer (2, maximumBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const int blocksPerParameter = 40;
    const int blocks = blocksPerParameter * (parameters.size() + 1);
    int nonFinite = 0;
    float lastPeak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        if (b % blocksPerParameter == 0 && b / blocksPerParameter < parameters.size())
            parameters[b / blocksPerParameter]->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < maximumBlockSize; ++n)
                buffer.setSample (ch, n, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        instance.processBlock (buffer, midi);
        lastPeak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < maximumBlockSize; ++n)
            {
                const float x = buffer.getSample (ch, n);
                nonFinite += std::isfinite (x) ? 0 : 1;
                lastPeak = std::max (lastPeak, std::abs (x));
            }
    }
    instance.releaseResources();
    expect (nonFinite == 0, juce::String (nonFinite) + " output samples are not finite after NaN automation");
    expect (lastPeak > 0.01f, "the sound goes on after NaN automation");
}

/** A host's program browser lists the plug-in's program lists (IUnitInfo): none, or
    only named programs. */
void checkPrograms (juce::AudioPluginInstance& instance)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        expect (instance.getProgramName (i).isNotEmpty(), "program " + juce::String (i) + " of the published program list has no name");
}

/** Context switches, voluntary or not, of every thread of this process but the
    calling one, with the threads' names. */
long long otherThreadsWakeups (juce::StringArray& names)
{
#if JUCE_LINUX
    const auto self = juce::String (static_cast<long long> (gettid()));
    long long total = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getFileName() == self)
            continue;
        juce::StringArray lines;
        task.getChildFile ("status").readLines (lines);
        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
                total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        names.addIfNotAlreadyThere (task.getChildFile ("comm").loadFileAsString().trim());
    }
    return total;
#else
    names.add ("not counted: Linux only");
    return -1;
#endif
}

int idle (const juce::String& bundle, int instances, double seconds)
{
    juce::VST3PluginFormat format;
    const auto found = describeBundle (format, bundle);
    if (found == nullptr)
        return 1;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> loaded;
    for (int i = 0; i < instances; ++i)
    {
        loaded.push_back (load (format, *found));
        if (loaded.back() == nullptr)
            return 1;
        loaded.back()->prepareToPlay (vorra::systest::sampleRate, vorra::systest::maximumBlockSize);
    }
    juce::Thread::sleep (500); // whatever starting up takes is not idling
    juce::StringArray names;
    const auto before = otherThreadsWakeups (names);
    juce::Thread::sleep (juce::roundToInt (seconds * 1000.0));
    const auto after = otherThreadsWakeups (names);
    std::cout << instances << " instances, " << seconds << " s loaded and idle: " << (after - before)
              << " wake-ups of the plug-in's threads (" << names.joinIntoString (", ") << ")" << std::endl;
    loaded.clear();
    return 0;
}

/** The window a host opens for a plug-in's editor: it takes the size the editor asks for. */
struct EditorWindow : juce::Component, juce::ComponentListener
{
    explicit EditorWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        setName ("Vorra VST3 editor");
        setOpaque (true);
        addAndMakeVisible (editor);
        editor.addComponentListener (this);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (0);
        setVisible (true);
    }
    ~EditorWindow() override { editor.removeComponentListener (this); }
    void componentMovedOrResized (juce::Component&, bool, bool) override { setSize (editor.getWidth(), editor.getHeight()); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    juce::AudioProcessorEditor& editor;
};

int showEditor (const juce::String& bundle, double hold, const juce::StringArray& scales)
{
    juce::VST3PluginFormat format;
    const auto found = describeBundle (format, bundle);
    auto instance = found != nullptr ? load (format, *found) : nullptr;
    if (instance == nullptr)
        return 1;
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
        return std::cerr << "FAIL: the plug-in opens no editor" << std::endl, 1;
    auto window = std::make_unique<EditorWindow> (*editor);
    auto* messages = juce::MessageManager::getInstance();
    for (const auto& scale : scales)
    {
        editor->setScaleFactor (scale.getFloatValue());
        messages->runDispatchLoopUntil (1500);
       #if JUCE_WINDOWS
        // Under Wine, a top-level window that grows may put back what its kept area
        // showed before, over what the plug-in's child window has drawn since: the
        // whole tree is drawn again so that the capture shows what the plug-in draws.
        RedrawWindow (static_cast<HWND> (window->getWindowHandle()), nullptr, nullptr,
                      RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        messages->runDispatchLoopUntil (500);
       #endif
        std::cout << "scale " << scale << ": " << window->getWidth() << "x" << window->getHeight() << std::endl;
        messages->runDispatchLoopUntil (juce::roundToInt (hold * 1000.0));
    }
    window.reset();
    editor.reset();
    return 0;
}

/** A damaged session: a component state nested tens of thousands of elements deep
    must be refused, not overflow the host's stack, and change nothing. */
void checkDeeplyNestedState (juce::AudioPluginInstance& instance)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>";
    for (int i = 0; i < 30000; ++i)
        text += "<x>";
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
    }

    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return (void) expect (false, "the host state holds the component state");
    component->deleteAllTextElements();
    component->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    const auto parameters = ownParameters (instance);
    std::vector<float> before;
    for (auto* p : parameters)
        before.push_back (p->getValue());
    instance.setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
    for (int i = 0; i < parameters.size(); ++i)
        expect (parameters[i]->getValue() == before[(size_t) i], parameters[i]->getName (64) + " is unchanged by a refused state");
}
} // namespace

int showEditorWithoutScale (const juce::String& bundle, double hold);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (argc == 4 && juce::String (argv[1]) == "--load-preset")
        return loadPresetFile (cwd.getChildFile (juce::String::fromUTF8 (argv[2])).getFullPathName(),
                               cwd.getChildFile (juce::String::fromUTF8 (argv[3])));
    if (argc == 5 && juce::String (argv[1]) == "--idle")
        return idle (cwd.getChildFile (juce::String::fromUTF8 (argv[2])).getFullPathName(),
                     juce::jlimit (1, 16, juce::String (argv[3]).getIntValue()), juce::String (argv[4]).getDoubleValue());
    if (argc == 4 && juce::String (argv[1]) == "--editor-without-scale")
        return showEditorWithoutScale (cwd.getChildFile (juce::String::fromUTF8 (argv[2])).getFullPathName(), juce::String (argv[3]).getDoubleValue());
    if (argc >= 5 && juce::String (argv[1]) == "--editor")
    {
        juce::StringArray scales;
        for (int i = 4; i < argc; ++i)
            scales.add (argv[i]);
        return showEditor (cwd.getChildFile (juce::String::fromUTF8 (argv[2])).getFullPathName(), juce::String (argv[3]).getDoubleValue(), scales);
    }
    if (argc < 3)
    {
        std::cerr << "usage: vorra_vst3_host BUNDLE.vst3|--installed PREFIX [ID=NORMALISED...]" << std::endl;
        return 2;
    }
    juce::VST3PluginFormat format;
    // getChildFile resolves the ".." that the build passes in.
    const auto bundle = juce::String (argv[1]) == "--installed" ? findInstalled (format)
                                                               : cwd.getChildFile (juce::String::fromUTF8 (argv[1])).getFullPathName();
    if (bundle.isEmpty())
        return 1;
    const juce::String prefix = juce::String::fromUTF8 (argv[2]);
    juce::StringArray assignments;
    for (int i = 3; i < argc; ++i)
        assignments.add (argv[i]);

    juce::StringArray referenceLines;
    juce::File (prefix + ".params").readLines (referenceLines);
    referenceLines.removeEmptyStrings();
    juce::MemoryBlock referenceBlob, referenceRender;
    juce::File (prefix + ".blob").loadFileAsData (referenceBlob);
    juce::File (prefix + ".raw").loadFileAsData (referenceRender);

    const auto found = describeBundle (format, bundle);
    if (found == nullptr)
        return 1;
    const auto& description = *found;
    expect (description.name == "Vorra Kelm", "plug-in name \"" + description.name + "\"");
    expect (! description.isInstrument, "an effect, not an instrument");

    auto instance = load (format, description);
    if (instance == nullptr)
        return 1;

    checkBuses (*instance);
    checkPrograms (*instance);
    checkParameters (*instance, referenceLines);
    setValues (*instance, referenceLines, assignments);
    checkStateRoundTrip (format, description, *instance, referenceBlob);
    checkRender (*instance, referenceRender);
    checkDeeplyNestedState (*instance);
    checkNonFiniteAutomation (*instance);

    instance.reset();
    return failed ? 1 : 0;
}
