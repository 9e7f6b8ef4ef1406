// Feeds arbitrary bytes to the framework's reading of the application's settings file, as
// it happens at start-up (XML, or the framework's binary form). Beyond crashes and
// sanitizer reports, it checks that settings, once saved, read back to themselves over
// every further quit and start. (The first save may rewrite a value: one that reads as
// XML is saved as an element and read back in the writer's form.)
#include "FuzzTarget.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
juce::PropertiesFile::Options neverSavingByItself()
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    return options;
}

/** A folder of this process's own for the files, removed when it ends (kept alive until
    then, like the framework). */
const juce::File& scratchFolder()
{
    static const auto* folder = []
    {
        const auto* f = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                            .getChildFile ("vorra-settings-fuzz-" + juce::String (::getpid())));
        f->createDirectory();
        std::atexit ([] { scratchFolder().deleteRecursively(); });
        return f;
    }();
    return *folder;
}

juce::StringPairArray readSettings (const juce::File& file)
{
    return juce::PropertiesFile (file, neverSavingByItself()).getAllProperties();
}

/** Saves the settings as the application does at quit and reads them back. */
juce::StringPairArray savedAndReadBack (const juce::StringPairArray& settings)
{
    const auto file = scratchFolder().getChildFile ("written.settings");
    file.deleteFile();
    {
        juce::PropertiesFile written (file, neverSavingByItself());
        for (const auto& key : settings.getAllKeys())
            written.setValue (key, settings[key]);
        require (written.save(), "settings can be saved");
    }
    return readSettings (file);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = scratchFolder().getChildFile ("read.settings");
    if (! input.replaceWithData (data, size))
        return 0;

    const auto once = savedAndReadBack (readSettings (input));
    require (savedAndReadBack (once) == once, "saved settings read back to themselves");
    return 0;
}
