// The editor as a person sees it: rendered into an image and checked at the pixels that
// matter, plus the behaviour of its controls through their attachments.
#include "EditorTestSupport.h"
#include "PluginEditor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{
namespace ID = testing_helpers::ID;

/** The parameter each knob moves, in grid order: row 1 left to right, then row 2. */
const char* const knobIds[] = { ID::size, ID::gravity, ID::shimmer, ID::mix, ID::damping, ID::scatter, ID::chop, ID::drift };

const juce::Colour displayColour { 0xff060608 };
const juce::Colour panelColour { 0xff0a0a0d };
const juce::Colour accentHot { 0xffff7332 };
const juce::Colour accentSky { 0xff53b2d5 };
const juce::Colour stepOffColour { 0xff23252c };

/** A colour laid over a base with a given pixel coverage, as the renderer blends it. */
juce::Colour over (juce::Colour base, juce::Colour top, float coverage = 1.0f)
{
    return base.overlaidWith (top.withMultipliedAlpha (coverage));
}

juce::String hex (juce::Colour c) { return c.toDisplayString (true); }

::testing::AssertionResult colourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    const int worst = juce::jmax (juce::jmax (diff (actual.getRed(), expected.getRed()), diff (actual.getGreen(), expected.getGreen())),
                                  juce::jmax (diff (actual.getBlue(), expected.getBlue()), diff (actual.getAlpha(), expected.getAlpha())));
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex (actual)
                                         << ", expected " << hex (expected) << " within " << tolerance;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

struct EditorTest : ::testing::Test
{
    VorraAudioProcessor processor;
    std::unique_ptr<VorraAudioEditor> editor = std::make_unique<VorraAudioEditor> (processor);

    // The children in the order the editor adds them: knobs, captions, read-outs, button.
    juce::Slider& knob (int i) { return *dynamic_cast<juce::Slider*> (editor->getChildComponent (i)); }
    juce::Label& caption (int i) { return *dynamic_cast<juce::Label*> (editor->getChildComponent (8 + i)); }
    juce::Label& readout (int i) { return *dynamic_cast<juce::Label*> (editor->getChildComponent (16 + i)); }
    juce::TextButton& freezeButton() { return *dynamic_cast<juce::TextButton*> (editor->getChildComponent (24)); }

    juce::Image render (float scale = 1.0f) { return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale); }

    /** Runs the level timer with a constant output level. */
    void tick (float level, int times)
    {
        processor.outputLevel.store (level);
        for (int i = 0; i < times; ++i)
            static_cast<juce::Timer&> (*editor).timerCallback();
    }

    juce::StringArray readoutTexts()
    {
        juce::StringArray texts;
        for (int i = 0; i < 8; ++i)
            texts.add (readout (i).getText());
        return texts;
    }
};

//==============================================================================
TEST_F (EditorTest, ChildrenFollowTheLayoutTable)
{
    ASSERT_EQ (editor->getWidth(), 860);
    ASSERT_EQ (editor->getHeight(), 440);
    ASSERT_EQ (editor->getNumChildComponents(), 25);

    const char* const captionTexts[] = { "SIZE", "GRAVITY", "SHIMMER", "MIX", "DAMPING", "SCATTER", "CHOP", "DRIFT" };
    const int columnX[] = { 73, 266, 459, 652 };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (knobIds[i]);
        const int sx = columnX[i % 4], rowY = i < 4 ? 0 : 152;
        EXPECT_EQ (knob (i).getName(), knobIds[i]);
        EXPECT_EQ (knob (i).getBounds(), juce::Rectangle<int> (sx, 130 + rowY, 90, 90));
        EXPECT_EQ (caption (i).getBounds(), juce::Rectangle<int> (sx - 10, 106 + rowY, 110, 18));
        EXPECT_EQ (readout (i).getBounds(), juce::Rectangle<int> (sx - 8, 224 + rowY, 106, 16));
        EXPECT_EQ (caption (i).getText(), captionTexts[i]);
        EXPECT_EQ (knob (i).getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob (i).getTextBoxPosition(), juce::Slider::NoTextBox);
    }
    EXPECT_EQ (freezeButton().getName(), ID::freeze);
    EXPECT_EQ (freezeButton().getButtonText(), "FREEZE");
    EXPECT_EQ (freezeButton().getBounds(), juce::Rectangle<int> (228, 38, 96, 36));

    // The button keeps its place whatever the editor's size.
    editor->setSize (500, 300);
    EXPECT_EQ (freezeButton().getBounds(), juce::Rectangle<int> (228, 38, 96, 36));
}

TEST_F (EditorTest, ReadoutsShowRoundedPercentages)
{
    EXPECT_EQ (readoutTexts().joinIntoString (" "), "50 72 0 50 45 0 0 0");

    // Exact halves go to the even neighbour.
    knob (0).setValue (0.125, juce::sendNotificationSync);
    EXPECT_EQ (readout (0).getText(), "12");
    knob (0).setValue (0.375, juce::sendNotificationSync);
    EXPECT_EQ (readout (0).getText(), "38");
    EXPECT_FLOAT_EQ (testing_helpers::plainValue (processor, ID::size), 0.375f);
}

TEST_F (EditorTest, AnyKnobMovementRewritesAllReadouts)
{
    for (int moved = 0; moved < 8; ++moved)
    {
        SCOPED_TRACE (knobIds[moved]);
        for (int i = 0; i < 8; ++i)
            readout (i).setText ("stale", juce::dontSendNotification);
        knob (moved).setValue (0.31 + 0.01 * moved, juce::sendNotificationSync);
        for (int i = 0; i < 8; ++i)
            EXPECT_NE (readout (i).getText(), "stale") << "read-out " << i;
        EXPECT_EQ (readout (moved).getText(), juce::String (31 + moved));
    }
}

TEST_F (EditorTest, StateLoadMovesKnobsReadoutsAndButton)
{
    VorraAudioProcessor source;
    testing_helpers::setPlainValue (source, ID::drift, 0.66f);
    testing_helpers::setPlainValue (source, ID::freeze, 1.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (knob (7).getValue(), 0.66, 1e-6);
    EXPECT_EQ (readout (7).getText(), "66");
    EXPECT_TRUE (freezeButton().getToggleState());
}

TEST_F (EditorTest, ClickingFreezeFlipsTheParameterAndBack)
{
    EXPECT_FALSE (freezeButton().getToggleState());
    for (const float expected : { 1.0f, 0.0f })
    {
        freezeButton().triggerClick();
        testing_helpers::deliverPendingMessages();
        EXPECT_FLOAT_EQ (testing_helpers::plainValue (processor, ID::freeze), expected);
        EXPECT_EQ (freezeButton().getToggleState(), expected > 0.5f);
    }
}

TEST_F (EditorTest, LevelSmoothingIsAOnePoleStep)
{
    tick (1.0f, 10);
    const auto image = render();
    // After ten ticks the display stands at 1 - 0.8^10 = 0.8926: segments up to 16/18 = 0.889 lit.
    const float expected = 1.0f - std::pow (0.8f, 10.0f);
    for (int i = 0; i < 18; ++i)
    {
        const int y = (int) (340.0f - 9.5f * (float) (i + 1)) + 3;
        const bool lit = (float) (i + 1) / 18.0f <= expected;
        EXPECT_EQ (image.getPixelAt (811, y) != stepOffColour, lit) << "segment " << i;
    }
    // Silence: decays by 0.8 per tick, so after 3 ticks 0.457 leaves segments 0 to 7 lit.
    tick (0.0f, 3);
    const auto decayed = render();
    EXPECT_TRUE (colourNear (decayed, 811, (int) (340.0f - 9.5f * 8.0f) + 3, accentHot));
    EXPECT_TRUE (colourNear (decayed, 811, (int) (340.0f - 9.5f * 9.0f) + 3, stepOffColour));
}

TEST_F (EditorTest, MeterLightsSegmentsWithHalos)
{
    struct Case { float level; int litSegments; };
    for (const auto c : { Case { 0.0f, 0 }, Case { 0.5f, 9 }, Case { 1.0f, 18 }, Case { 3.0f, 18 } })
    {
        SCOPED_TRACE (c.level);
        // From a fresh editor one tick of 5 x level lands exactly on the level (0.2 x 5 = 1).
        editor = std::make_unique<VorraAudioEditor> (processor);
        tick (5.0f * c.level, 1);
        const auto image = render();
        for (int i = 0; i < 18; ++i)
        {
            SCOPED_TRACE (i);
            const auto segment = i < 12 ? accentHot : i < 15 ? juce::Colour (0xffffaa1e) : juce::Colour (0xffff371e);
            const int y = (int) (340.0f - 9.5f * (float) (i + 1)) + 3; // a row inside segment i
            const bool lit = i < c.litSegments;
            EXPECT_TRUE (colourNear (image, 811, y, lit ? segment : stepOffColour));
            // Column 800 lies in the halo but outside the segment.
            EXPECT_TRUE (colourNear (image, 800, y, lit ? over (displayColour, segment.withAlpha ((juce::uint8) 0x2e)) : displayColour));
        }
    }
}

TEST_F (EditorTest, KnobsCarryTheirAccentColours)
{
    const juce::Colour inkAccent { 0xccdedad2 };
    const juce::Colour accents[] = { accentHot, accentHot, accentSky, inkAccent,
                                     inkAccent, juce::Colour (0xff3cbeaa), juce::Colour (0xffdb6075), inkAccent };
    const auto trackBase = over (juce::Colours::black, juce::Colour (0x0effffff));
    for (int i = 0; i < 8; ++i)
        knob (i).setValue (1.0, juce::sendNotificationSync);
    const auto image = render();
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (knobIds[i]);
        const auto origin = knob (i).getPosition();
        // The top of the full value arc, crisp arc and glow over the track.
        const auto arc = over (over (trackBase, accents[i]), accents[i].withAlpha ((juce::uint8) 0x1f));
        EXPECT_TRUE (colourNear (image, origin.x + 44, origin.y + 17, arc));
    }
}

TEST_F (EditorTest, PointerRunsFromLowerLeftToLowerRight)
{
    const juce::Colour capColour { 0xff0c0c10 };
    const juce::Colour underlay { 0xff040407 };
    // Pixels on the pointer 14 px from the centre at 216 and 144 degrees, in knob coordinates.
    const juce::Point<int> lowerLeft { 36, 56 }, lowerRight { 53, 56 };
    for (const double value : { 0.0, 1.0 })
    {
        SCOPED_TRACE (value);
        for (int i = 0; i < 8; ++i)
            knob (i).setValue (value, juce::sendNotificationSync);
        const auto image = render();
        for (const int i : { 0, 3, 5 }) // an orange, an ink and a teal knob
        {
            SCOPED_TRACE (knobIds[i]);
            const auto origin = knob (i).getPosition();
            const auto accent = i == 0 ? accentHot : i == 3 ? juce::Colour (0xccdedad2) : juce::Colour (0xff3cbeaa);
            const auto on = value == 0.0 ? lowerLeft : lowerRight;
            const auto off = value == 0.0 ? lowerRight : lowerLeft;
            EXPECT_TRUE (colourNear (image, origin.x + on.x, origin.y + on.y, over (underlay, accent), 6));
            EXPECT_TRUE (colourNear (image, origin.x + off.x, origin.y + off.y, capColour, 2));
        }
    }
}

//==============================================================================
TEST_F (EditorTest, ButtonFaceFollowsMouseFlags)
{
    struct Case { bool highlighted, down; juce::uint32 face; };
    auto& button = freezeButton();
    for (const auto c : { Case { false, false, 0xff060608 }, Case { true, false, 0xff18181a },
                          Case { false, true, 0xff050507 }, Case { true, true, 0xff161618 } })
    {
        SCOPED_TRACE (hex (juce::Colour (c.face)).toStdString());
        juce::Image image (juce::Image::ARGB, 96, 36, true);
        juce::Graphics g (image);
        button.getLookAndFeel().drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        EXPECT_TRUE (colourNear (image, 10, 18, juce::Colour (c.face), 0));
        EXPECT_TRUE (colourNear (image, 0, 18, over (juce::Colour (c.face), juce::Colour (0x1cffffff), 0.8f)));
    }
}

TEST_F (EditorTest, ButtonInTheEditorShowsItsState)
{
    const auto offText = juce::Colour (0xff737882);
    auto& button = freezeButton();
    const juce::Point<int> b { 228, 38 };
    const auto outlinePixel = [] (juce::Colour face, juce::Colour outline) { return over (face, outline, 0.8f); };

    // Idle: dark face, faint outline, no brackets, grey text.
    auto image = render();
    EXPECT_TRUE (colourNear (image, b.x + 10, b.y + 18, displayColour, 0));
    EXPECT_TRUE (colourNear (image, b.x, b.y + 18, outlinePixel (displayColour, juce::Colour (0x1cffffff))));
    EXPECT_TRUE (colourNear (image, b.x, b.y + 3, outlinePixel (displayColour, juce::Colour (0x1cffffff))));

    // Some pixel of the text is drawn in the off colour and none in blue.
    const auto textArea = image.getClippedImage ({ b.x + 6, b.y, 84, 36 });
    auto countNear = [] (const juce::Image& img, juce::Colour c)
    {
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += colourNear (img, x, y, c, 2) ? 1 : 0;
        return n;
    };
    EXPECT_GT (countNear (textArea, offText), 10);
    EXPECT_EQ (countNear (textArea, accentSky), 0);

    // Highlighted, and highlighted while pressed, as the mouse would set them.
    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (colourNear (render(), b.x + 10, b.y + 18, juce::Colour (0xff18181a), 0));
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (colourNear (render(), b.x + 10, b.y + 18, juce::Colour (0xff161618), 0));
    button.setState (juce::Button::buttonNormal);

    // Toggled on: blue outline at 0xe6, brackets at 0xb2, blue text.
    button.setToggleState (true, juce::sendNotificationSync);
    image = render();
    const auto onOutline = outlinePixel (displayColour, accentSky.withAlpha ((juce::uint8) 0xe6));
    EXPECT_TRUE (colourNear (image, b.x, b.y + 18, onOutline));
    EXPECT_TRUE (colourNear (image, b.x, b.y + 3, over (onOutline, accentSky.withAlpha ((juce::uint8) 0xb2))));
    const auto onTextArea = image.getClippedImage ({ b.x + 6, b.y + 6, 84, 24 });
    EXPECT_GT (countNear (onTextArea, accentSky), 10);
    EXPECT_EQ (countNear (onTextArea, offText), 0);
}

TEST_F (EditorTest, FreezeTintsTheHeader)
{
    const auto underlineOff = over (panelColour, accentHot.withAlpha ((juce::uint8) 0x80), 0.4f);
    auto image = render();
    EXPECT_TRUE (colourNear (image, 400, 60, displayColour, 0));
    EXPECT_TRUE (colourNear (image, 400, 88, underlineOff));

    testing_helpers::setPlainValue (processor, ID::freeze, 1.0f);
    image = render();
    EXPECT_TRUE (colourNear (image, 400, 60, over (displayColour, accentSky.withAlpha ((juce::uint8) 0x0f)), 1));
    EXPECT_TRUE (colourNear (image, 400, 88, over (underlineOff, accentSky.withAlpha ((juce::uint8) 0x59), 0.4f)));

    testing_helpers::setPlainValue (processor, ID::freeze, 0.0f);
    EXPECT_TRUE (colourNear (render(), 400, 60, displayColour, 0));
}

TEST_F (EditorTest, BackdropLandmarks)
{
    const auto image = render();
    EXPECT_TRUE (colourNear (image, 5, 5, juce::Colours::black, 0));             // outside the panel
    EXPECT_TRUE (colourNear (image, 30, 200, panelColour, 0));                   // bare panel
    EXPECT_TRUE (colourNear (image, 38, 206, over (panelColour, juce::Colour (0x05ffffff)), 1)); // a grid dot
    EXPECT_TRUE (colourNear (image, 53, 60, over (displayColour, accentHot.withAlpha ((juce::uint8) 0xcc)), 1)); // title accent
    EXPECT_TRUE (colourNear (image, 24, 86, over (displayColour, accentHot.withAlpha ((juce::uint8) 0xbf)), 1)); // underline tick
    EXPECT_TRUE (colourNear (image, 14, 20, over (over (panelColour, juce::Colour (0x0effffff), 0.8f),
                                                  accentHot.withAlpha ((juce::uint8) 0xa6))));
}

//==============================================================================
// Keyboard focus needs a real window; ctest runs this suite again under Xvfb.
TEST_F (EditorTest, FocusedButtonShowsAFullBlueOutline)
{
    if (! testing_helpers::haveDisplay())
        GTEST_SKIP() << "needs a display";

    ASSERT_TRUE (testing_helpers::focusInWindow (*editor, freezeButton()));
    const auto image = render();
    EXPECT_TRUE (colourNear (image, 228, 38 + 18, over (displayColour, accentSky, 0.8f)));
    EXPECT_TRUE (colourNear (image, 228, 38 + 3, over (displayColour, accentSky, 0.8f))); // focus alone draws no brackets
    editor->removeFromDesktop();
}

// The window's frame timer sleeps once the first frame is painted and nothing more is
// asked for; a vblank attachment made then must still get the display's callbacks.
TEST_F (EditorTest, VBlankAttachmentOnAnIdleWindowGetsCallbacks)
{
    if (! testing_helpers::haveDisplay())
        GTEST_SKIP() << "needs a display";
#if ! JUCE_LINUX
    GTEST_SKIP() << "the frame timer is the Linux window's; elsewhere the display driver paces the callbacks";
#endif

    testing_helpers::ignoreXErrors();
    editor->addToDesktop (0);
    editor->setVisible (true);
    testing_helpers::deliverMessagesFor (500);

    int callbacks = 0;
    {
        juce::VBlankAttachment attachment (editor.get(), [&] { ++callbacks; });
        testing_helpers::deliverMessagesFor (300);
    }
    EXPECT_GE (callbacks, 10); // the display's rate: 100 Hz under Xvfb
    editor->removeFromDesktop();
}
} // namespace

//==============================================================================
TEST_F (EditorTest, CachedBackdropIsPixelIdenticalToDrawingAfresh)
{
    auto compare = [&]
    {
        for (const float scale : { 1.0f, 2.0f, 1.5f })
        {
            SCOPED_TRACE (scale);
            editor->setBackdropCacheEnabled (false);
            const auto reference = render (scale);
            editor->setBackdropCacheEnabled (true);
            render (scale); // fills the cache
            const auto cached = render (scale);
            EXPECT_EQ (differingPixels (reference, cached), 0);
        }
    };

    compare();
    testing_helpers::setPlainValue (processor, ID::freeze, 1.0f);
    knob (2).setValue (0.8, juce::sendNotificationSync);
    tick (0.7f, 5);
    compare();
    editor->setSize (700, 380); // the cache follows the size
    compare();
}

//==============================================================================
// What reaches the screen: the editor on a stand-in window that composes each frame
// from the areas asked to repaint, as the X11 window does, against the whole editor
// painted afresh in the same state.
namespace
{
struct Screen
{
    const char* name;
    float desktopScale, displayScale;
    float editorScale = 1.0f; // the scale a plug-in host or the desktop gives the editor itself
};

void PrintTo (const Screen& screen, std::ostream* out) { *out << screen.name; }

struct EditorOnScreenTest : EditorTest, ::testing::WithParamInterface<Screen>
{
    std::unique_ptr<testing_helpers::ScreenWindow> window;
    int frameCount = 0;

    void SetUp() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (GetParam().desktopScale);
        editor->setScaleFactor (GetParam().editorScale);
        window = std::make_unique<testing_helpers::ScreenWindow> (*editor, juce::Point<int> { 3, 27 }, GetParam().displayScale);
    }

    void TearDown() override
    {
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    float scale() const { return GetParam().desktopScale * GetParam().displayScale * GetParam().editorScale; }

    /** An editor area in screen pixels. */
    juce::Rectangle<int> onScreen (juce::Rectangle<int> area) const
    {
        return (area + editor->getPosition()) * scale();
    }

    /** Shows one frame and checks the editor on screen against the whole editor painted
        afresh in the same state; returns the areas painted. */
    juce::RectangleList<int> frame (const char* step)
    {
        const auto painted = window->peer().present();
        const auto shown = window->peer().getScreen().getClippedImage (onScreen (editor->getLocalBounds()));
        EXPECT_EQ (differingPixels (shown, render (scale())), 0) << step << ", frame " << frameCount;
        ++frameCount;
        return painted;
    }

    /** Every area painted lies within the given editor areas. */
    ::testing::AssertionResult within (const juce::RectangleList<int>& painted, std::initializer_list<juce::Rectangle<int>> allowed) const
    {
        juce::RectangleList<int> allowedOnScreen;
        for (const auto& area : allowed)
            allowedOnScreen.add (onScreen (area));
        for (const auto& area : painted)
            if (! allowedOnScreen.containsRectangle (area))
                return ::testing::AssertionFailure() << "painted " << area.toString() << " outside " << allowedOnScreen.getBounds().toString();
        return ::testing::AssertionSuccess();
    }
};

const juce::Rectangle<int> meterBody { 798, 163, 26, 180 };
const juce::Rectangle<int> headerStrip { 21, 21, 818, 69 }; // with a pixel round it
} // namespace

TEST_P (EditorOnScreenTest, PartialRepaintsComposeTheWholePicture)
{
    frame ("first paint");

    // The meter rises to full and holds there, then falls to nothing: only its changed
    // segments are painted, and nothing once it stands still.
    int meterFrames = 0;
    for (int i = 0; i < 15; ++i)
    {
        tick (1.2f, 1);
        const auto painted = frame ("rising");
        EXPECT_TRUE (within (painted, { meterBody }));
        meterFrames += painted.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ (meterFrames, 8); // lit: 4, 7, 10, 12, 14, 15, 17, 17, then all 18 from tick 9 on
    for (int i = 0; i < 25; ++i)
    {
        tick (0.0f, 1);
        EXPECT_TRUE (within (frame ("falling"), { meterBody }));
    }
    for (int i = 0; i < 5; ++i)
    {
        tick (0.0f, 1);
        EXPECT_TRUE (frame ("at rest").isEmpty());
    }

    // A knob moved by hand or by the host: the knob and its read-out.
    struct Move { int knob; double value; bool byHost; };
    for (const auto move : { Move { 0, 0.8, false }, Move { 6, 0.33, true }, Move { 3, 0.5, false } })
    {
        SCOPED_TRACE (knobIds[move.knob]);
        if (move.byHost)
            testing_helpers::setPlainValue (processor, knobIds[move.knob], (float) move.value);
        else
            knob (move.knob).setValue (move.value, juce::sendNotificationSync);
        const auto painted = frame ("knob");
        EXPECT_TRUE (within (painted, { knob (move.knob).getBounds(), readout (move.knob).getBounds() }));
        EXPECT_EQ (painted.isEmpty(), move.value == 0.5); // mix already stands at 0.5
    }

    // Freeze on and off: the header, which holds the button.
    for (const float freeze : { 1.0f, 0.0f })
    {
        testing_helpers::setPlainValue (processor, ID::freeze, freeze);
        const auto painted = frame ("freeze");
        EXPECT_FALSE (painted.isEmpty());
        EXPECT_TRUE (within (painted, { headerStrip }));
    }
    freezeButton().triggerClick();
    testing_helpers::deliverPendingMessages();
    ASSERT_TRUE (freezeButton().getToggleState());
    EXPECT_TRUE (within (frame ("freeze clicked"), { headerStrip }));

    // Minimised: a moving meter asks for no painting at all; once the window is back,
    // the next tick brings what changed meanwhile.
    auto& peer = window->peer();
    peer.setMinimised (true);
    for (int i = 0; i < 8; ++i)
    {
        tick (0.9f, 1);
        EXPECT_TRUE (peer.present().isEmpty()) << "tick " << i;
    }
    testing_helpers::setPlainValue (processor, ID::freeze, 0.0f);
    peer.present(); // the button, which repaints itself
    peer.setMinimised (false);
    tick (0.9f, 1);
    EXPECT_TRUE (within (frame ("back from minimised"), { meterBody, headerStrip }));
}

INSTANTIATE_TEST_SUITE_P (Screens, EditorOnScreenTest,
                          ::testing::Values (Screen { "scale1", 1.0f, 1.0f },
                                             Screen { "displayScale2", 1.0f, 2.0f },
                                             Screen { "desktopScale2", 2.0f, 1.0f },
                                             Screen { "editorScale2", 1.0f, 1.0f, 2.0f }),
                          [] (const auto& test) { return std::string (test.param.name); });
