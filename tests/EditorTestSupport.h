#pragma once

// Helpers for tests that put the editor in a real window on a (private) X display.
#include <juce_gui_basics/juce_gui_basics.h>

#ifdef __linux__
    #include <dlfcn.h>
#endif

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

/** Pumps JUCE's message queue for a while, as a running application's loop would. */
inline void deliverMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        deliverPendingMessages();
        juce::Thread::sleep (1);
    }
}

/** JUCE leaves X errors to the host outside a JUCE application, and Xlib's default
    handler exits on the first one; a bare X server without a window manager lacks
    atoms that JUCE sets on new windows. A test program is the host here, so it
    ignores X errors as JUCE's own applications do. */
inline void ignoreXErrors()
{
#ifdef __linux__
    using Handler = int (*) (void*, void*);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
#endif
}

/** A stand-in for the X11 window, for tests without a display. It collects the areas
    that the window's components ask to repaint, in physical pixels, and present()
    paints just those onto a kept screen image the way the X11 window does: into an
    image the size of their bounding box, with the display's scale on top of the
    desktop scale, then copied out area by area. So the screen holds what a person
    would see after each frame. */
class ScreenPeer : public juce::ComponentPeer
{
public:
    ScreenPeer (juce::Component& c, int windowStyle, float displayScale)
        : ComponentPeer (c, windowStyle), scale (displayScale)
    {
    }

    /** Paints what was asked for since the last call; returns those areas. */
    juce::RectangleList<int> present()
    {
        auto region = pending;
        pending.clear();
        const auto total = region.getBounds();
        if (total.isEmpty())
            return region;

        juce::Image buffer (juce::Image::ARGB, total.getWidth(), total.getHeight(), true);
        auto inBuffer = region;
        inBuffer.offsetAll (-total.getX(), -total.getY());
        {
            juce::LowLevelGraphicsSoftwareRenderer context (buffer, -total.getPosition(), inBuffer);
            context.addTransform (juce::AffineTransform::scale (scale));
            handlePaint (context);
        }
        const auto size = (bounds * scale).withZeroOrigin();
        if (screen.getBounds() != size)
            screen = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        juce::Graphics g (screen);
        for (const auto& area : region)
        {
            screen.clear (area);
            g.drawImageAt (buffer.getClippedImage (area - total.getPosition()), area.getX(), area.getY());
        }
        return region;
    }

    const juce::Image& getScreen() const { return screen; }

    void repaint (const juce::Rectangle<int>& area) override { pending.add (area * scale); }
    void setMinimised (bool shouldBeMinimised) override { minimised = shouldBeMinimised; }
    bool isMinimised() const override { return minimised; }
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }

    using ComponentPeer::globalToLocal;
    using ComponentPeer::localToGlobal;
    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    float scale;
    juce::Rectangle<int> bounds;
    juce::RectangleList<int> pending;
    juce::Image screen;
    bool minimised = false;
};

/** A window on a ScreenPeer, holding one component at a given place as the
    application's window holds the editor. */
class ScreenWindow : public juce::Component
{
public:
    ScreenWindow (juce::Component& content, juce::Point<int> contentPosition, float displayScale)
        : scale (displayScale)
    {
        content.setTopLeftPosition (contentPosition);
        addAndMakeVisible (content);
        const auto shown = content.getBoundsInParent(); // with the content's own scale, if any
        setSize (shown.getRight() + contentPosition.x, shown.getBottom() + contentPosition.x);
        addToDesktop (0);
        setVisible (true);
    }

    ~ScreenWindow() override { removeFromDesktop(); }

    ScreenPeer& peer() { return *dynamic_cast<ScreenPeer*> (getPeer()); }

private:
    juce::ComponentPeer* createNewPeer (int windowStyle, void*) override { return new ScreenPeer (*this, windowStyle, scale); }

    float scale;
};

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
