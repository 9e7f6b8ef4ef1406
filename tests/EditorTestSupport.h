#pragma once

// Helpers for tests that put the editor in a real window on a (private) X display.
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace juce
{
// One step of JUCE's own dispatch loop (defined in juce_events); lets a test deliver
// posted messages such as a button's click without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testing_helpers
{
/** Pumps JUCE's message queue until it is empty. */
inline void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** JUCE leaves X errors to the host outside a JUCE application, and Xlib's default
    handler exits on the first one; a bare X server without a window manager lacks
    atoms that JUCE sets on new windows. A test program is the host here, so it
    ignores X errors as JUCE's own applications do. */
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

inline bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Shows the top-level component in a window and gives the keyboard focus to one of
    its children; returns whether the child got it. */
inline bool focusInWindow (juce::Component& topLevel, juce::Component& child)
{
    ignoreXErrors();
    topLevel.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    topLevel.setVisible (true);
    for (int attempt = 0; attempt < 100 && ! child.hasKeyboardFocus (true); ++attempt)
    {
        child.grabKeyboardFocus();
        deliverPendingMessages();
        juce::Thread::sleep (10);
    }
    return child.hasKeyboardFocus (true);
}
} // namespace testing_helpers
