// The desktop application: the framework's standalone window and audio host, as
// shipped, started by an application class configured as the framework's own one
// is, with one guard added before the window reads the saved state.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
/** Whether a saved "filterState" is text the framework's decoder can take: a byte
    count in plain decimal, a dot, and no more bytes claimed than the characters
    after the dot can carry (six bits each). The decoder trusts the count and sizes
    its block from it, so a negative or huge count throws at start-up, every time,
    until the settings file is deleted. */
bool isDecodableState (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0)
        return false;

    const auto count = text.substring (0, dot);
    if (! count.containsOnly ("0123456789") || count.length() > 12)
        return false;

    const auto claimed = count.getLargeIntValue();
    const auto available = (static_cast<juce::int64> (text.length() - dot - 1) * 6 + 7) / 8;
    return claimed <= available;
}

class VorraStandaloneApp : public juce::JUCEApplication
{
public:
    VorraStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #else
        options.folderName = "";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = appProperties.getUserSettings();
        // Emptied rather than removed: on Linux the shared settings that back the user's
        // are the same file, and would hand the removed value straight back.
        if (settings->containsKey ("filterState") && ! isDecodableState (settings->getValue ("filterState")))
            settings->setValue ("filterState", juce::String()); // start at the defaults, as with no saved state

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false, juce::String {}, nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts> {}, false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VorraStandaloneApp(); }
