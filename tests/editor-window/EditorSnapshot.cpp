// Renders the editor offscreen into a PNG: editor_snapshot OUT.png [freeze] [focused] [meter] [scale=S]
// "freeze" turns the freeze parameter on; "focused" gives the freeze button the keyboard
// focus (needs a display); "meter" lights every meter segment; "scale=S" draws it S
// times larger, as on a screen of that scale. The window tests compare the real window
// with this picture.
#include "EditorTestSupport.h"
#include "HostSupport.h"
#include "PluginEditor.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: editor_snapshot OUT.png [freeze] [focused] [meter] [scale=S]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray options;
    for (int i = 2; i < argc; ++i)
        options.add (argv[i]);

    VorraAudioProcessor processor;
    if (options.contains ("freeze"))
        vorra::host::setPlainValue (processor, vorra::plugins::kelm::ID::freeze, 1.0f);

    VorraAudioEditor editor (processor);
    if (options.contains ("meter"))
    {
        // A level above full scale, held until the meter's smoothing has settled there.
        processor.outputLevel.store (2.0f);
        for (int tick = 0; tick < 100; ++tick)
            static_cast<juce::Timer&> (editor).timerCallback();
    }
    if (options.contains ("focused"))
    {
        auto* button = editor.getChildComponent (editor.getNumChildComponents() - 1);
        if (! testing_helpers::focusInWindow (editor, *button))
        {
            std::cerr << "could not focus the freeze button\n";
            return 1;
        }
    }
    float scale = 1.0f;
    for (const auto& option : options)
        if (option.startsWith ("scale="))
            scale = option.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
