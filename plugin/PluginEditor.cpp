#include "PluginEditor.h"

#include <cmath>
#include <iterator>

namespace
{
// The palette.
const juce::Colour bgColour { 0xff000000 };
const juce::Colour panelColour { 0xff0a0a0d };
const juce::Colour shellColour { 0xff000000 };
const juce::Colour inkColour { 0xffdedad2 };
const juce::Colour inkMuted { 0xff585d6a };
const juce::Colour accentHot { 0xffff7332 };
const juce::Colour accentSky { 0xff53b2d5 };
const juce::Colour accentRose { 0xffdb6075 };
const juce::Colour accentTeal { 0xff3cbeaa };
const juce::Colour displayColour { 0xff060608 };
const juce::Colour stepOffColour { 0xff23252c };

/** The interface font: the default sans-serif typeface at this height, in the given style. */
juce::Font uiFont (float height, const char* style)
{
    juce::Font font (height, juce::Font::plain);
    font.setTypefaceStyle (style);
    return font;
}

/** Eight 1.5-pixel bars forming an L at each corner of the area. */
void drawCornerBrackets (juce::Graphics& g, juce::Rectangle<float> area, float armLength, juce::Colour colour)
{
    constexpr float bar = 1.5f;
    const auto x = area.getX(), y = area.getY();
    const auto r = area.getRight(), b = area.getBottom();

    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (x, y, armLength, bar));
    g.fillRect (juce::Rectangle<float> (x, y, bar, armLength));
    g.fillRect (juce::Rectangle<float> (r - armLength, y, armLength, bar));
    g.fillRect (juce::Rectangle<float> (r - bar, y, bar, armLength));
    g.fillRect (juce::Rectangle<float> (x, b - bar, armLength, bar));
    g.fillRect (juce::Rectangle<float> (x, b - armLength, bar, armLength));
    g.fillRect (juce::Rectangle<float> (r - armLength, b - bar, armLength, bar));
    g.fillRect (juce::Rectangle<float> (r - bar, b - armLength, bar, armLength));
}

/** The accent of the knobs without a colour of their own. */
const juce::Colour plainKnobAccent = inkColour.withAlpha ((juce::uint8) 0xcc);

namespace ID = vorra::plugins::kelm::ID;

/** A knob as the editor shows it: the parameter it moves, its caption and its accent. */
struct KnobFace
{
    const char* id;
    const char* caption;
    juce::Colour accent;
};

/** The knobs in grid order, as knobs() lists them: row 1 left to right, then row 2. */
const KnobFace knobFaces[] {
    { ID::size, "SIZE", accentHot },
    { ID::gravity, "GRAVITY", accentHot },
    { ID::shimmer, "SHIMMER", accentSky },
    { ID::mix, "MIX", plainKnobAccent },
    { ID::damping, "DAMPING", plainKnobAccent },
    { ID::scatter, "SCATTER", accentTeal },
    { ID::chop, "CHOP", accentRose },
    { ID::drift, "DRIFT", plainKnobAccent },
};
constexpr int knobCount = (int) std::size (knobFaces);
static_assert (knobCount == (int) vorra::plugins::kelm::smoothedCount, "a knob for every parameter that glides");

/** A knob's accent, found by the parameter id the knob is named after. */
juce::Colour knobAccent (const juce::String& name)
{
    for (const auto& face : knobFaces)
        if (name == face.id)
            return face.accent;
    return plainKnobAccent;
}

//==============================================================================
// The knob face, from the outside in: a shell with a rim, a scale of ticks, the track
// with the value arc and its glow, a cap with an inner ring and a cross-hair, and the
// pointer with a hub at its root. Each ratio is a fraction of the shell's radius r, or
// inside the cap of the cap's radius; the hub's radii are in pixels.
constexpr float shellRadiusRatio = 0.49f;  // of the knob's smaller side
const juce::Colour rimColour { 0x10ffffff };
constexpr float rimThickness = 0.8f;

constexpr int tickCount = 32;              // round the full circle, whatever the rotary range
constexpr int ticksPerQuarter = tickCount / 4;
constexpr float tickOuterRatio = 0.96f;

/** A kind of tick on the scale: long at the quarters, medium on the diagonals, short elsewhere. */
struct TickKind
{
    float innerRatio;
    juce::Colour colour;
    float thickness;
};
const TickKind quarterTick { 0.64f, juce::Colour (0x46dcdad2), 1.6f };
const TickKind diagonalTick { 0.74f, juce::Colour (0x28dcdad2), 0.8f };
const TickKind shortTick { 0.82f, juce::Colour (0x10dcdad2), 0.8f };

constexpr float arcRadiusRatio = 0.61f;    // the track and the value arc
const juce::Colour trackColour { 0x0effffff };
constexpr float arcThickness = 2.5f, glowThickness = 8.0f;
constexpr juce::uint8 glowAlpha = 0x1f;

constexpr float capRadiusRatio = 0.5f;
const juce::Colour capColour { 0xff0c0c10 };
const juce::Colour capOutlineColour { 0x14ffffff };
constexpr float capOutlineThickness = 0.8f;
constexpr float innerRingRatio = 0.48f;    // of the cap's radius
const juce::Colour innerRingColour { 0x09ffffff };
constexpr float innerRingThickness = 0.6f;
const juce::Colour crossHairColour { 0x07ffffff };
constexpr float crossHairThickness = 0.6f;
constexpr float crossHairShortfall = 2.0f; // each arm stops this short of the inner ring

constexpr float pointerLengthRatio = 0.86f; // of the cap's radius
const juce::Colour pointerUnderlayColour { 0xff040407 };
constexpr float pointerUnderlayThickness = 3.5f, pointerThickness = 1.9f;
constexpr float hubRadius = 3.5f, hubDotRadius = 1.5f;
constexpr juce::uint8 hubAlpha = 0xe6;
const juce::Colour hubDotColour { 0xc8ffffff };

/** The point at radius and angle (clockwise from 12 o'clock) around a centre. */
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

juce::Rectangle<float> circle (float cx, float cy, float radius)
{
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}

juce::Path arcPath (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

const juce::PathStrokeType arcStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

//==============================================================================
// The freeze button: a dark rounded face with a thin outline, in blue with corner
// brackets while it is on.
constexpr float buttonCornerSize = 3.0f, buttonOutlineThickness = 0.8f;
constexpr float buttonHighlightAmount = 0.08f, buttonPressAmount = 0.08f; // face brightened, darkened
const juce::Colour buttonOutlineOffColour { 0x1cffffff };
constexpr juce::uint8 buttonOutlineOnAlpha = 0xe6;
constexpr float buttonBracketArm = 6.0f;
constexpr juce::uint8 buttonBracketAlpha = 0xb2;
const juce::Colour buttonTextOffColour = inkMuted.brighter (0.2f);
constexpr float buttonFontHeight = 12.0f;
constexpr int buttonTextInset = 6;         // left and right of the text

//==============================================================================
// Where things sit. The panel fills the editor but for a margin all round; the header
// strip runs across its top a further inset in, the knob grid stands below the header
// and the output meter at the right.
constexpr int editorWidth = 860, editorHeight = 440;
constexpr int panelMargin = 14;                          // from the editor's edges to the panel
constexpr int panelInset = 8;                            // from the panel's edges to the header strip
constexpr int headerLeft = panelMargin + panelInset;     // 22, also the knob grid's left
constexpr int headerTop = panelMargin + panelInset;      // 22
constexpr int headerHeight = 66;
constexpr int underlineY = headerTop + headerHeight;     // 88: the header's bottom edge

//==============================================================================
// The output meter: a 26 x 180 body holding a stack of eighteen segments, bottom up,
// each standing for 1/18 of full scale, with its caption above the body.
constexpr float meterWidth = 26.0f, meterHeight = 180.0f;
constexpr float meterFromHeaderRight = 40.0f;            // the body's left edge, left of the header's right end
constexpr int meterSegmentCount = 18;
constexpr float segmentLeft = 4.0f;                      // from the body's left edge
constexpr float segmentWidth = 18.0f, segmentHeight = 6.5f;
constexpr float segmentGap = 3.0f;                       // above each segment
constexpr float segmentPitch = segmentHeight + segmentGap;
constexpr float segmentStackBottom = 174.0f;             // below the body's top: the bottom segment's lower edge
constexpr float haloSpreadX = 2.0f, haloSpreadY = 1.0f;  // how far a lit segment's halo reaches past it
constexpr int firstAmberSegment = 12, firstRedSegment = 15;

const juce::Colour meterAmber { 0xffffaa1e };
const juce::Colour meterRed { 0xffff371e };
const juce::Colour meterOutlineColour { 0x10ffffff };
constexpr juce::uint8 segmentHaloAlpha = 0x2e;
constexpr juce::uint8 meterBracketAlpha = 0x66;
constexpr float meterOutlineThickness = 0.7f;
constexpr float meterBracketArm = 6.0f;
constexpr float meterCaptionFontHeight = 9.0f;
constexpr float meterCaptionLeft = -6.0f, meterCaptionTop = -18.0f; // from the body's top left
constexpr int meterCaptionWidth = 38, meterCaptionHeight = 16;

/** One segment of the meter whose body has its top left at (meterLeft, meterTop),
    counted from 0 at the bottom, and the halo drawn round it while it is lit. */
struct MeterSegment
{
    juce::Rectangle<float> face, halo;
};

MeterSegment meterSegment (float meterLeft, float meterTop, int i)
{
    const float sy = meterTop + segmentStackBottom - segmentPitch * (float) (i + 1) + segmentGap;
    return { { meterLeft + segmentLeft, sy, segmentWidth, segmentHeight },
             { meterLeft + (segmentLeft - haloSpreadX), sy - haloSpreadY,
               segmentWidth + 2.0f * haloSpreadX, segmentHeight + 2.0f * haloSpreadY } };
}

/** A lit segment's colour: the hot accent, then amber, then red toward full scale. */
juce::Colour segmentColour (int i)
{
    return i < firstAmberSegment ? accentHot : i < firstRedSegment ? meterAmber : meterRed;
}

/** Each segment stands for 1/18 of full scale and is lit once the level reaches it. */
bool segmentLit (int i, float level)
{
    return (float) (i + 1) / (float) meterSegmentCount <= level;
}

int litSegmentCount (float level)
{
    int n = 0;
    while (n < meterSegmentCount && segmentLit (n, level))
        ++n;
    return n;
}
} // namespace

//==============================================================================
VorraAudioEditor::VorraKelmLookAndFeel::~VorraKelmLookAndFeel() = default;

void VorraAudioEditor::VorraKelmLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                               float sliderPosProportional, float rotaryStartAngle,
                                                               float rotaryEndAngle, juce::Slider& slider)
{
    const float cx = (float) x + 0.5f * (float) width;
    const float cy = (float) y + 0.5f * (float) height;
    const float r = shellRadiusRatio * (float) juce::jmin (width, height);
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto accent = knobAccent (slider.getName());

    // Shell and rim.
    g.setColour (shellColour);
    g.fillEllipse (circle (cx, cy, r));
    g.setColour (rimColour);
    g.drawEllipse (circle (cx, cy, r), rimThickness);

    // The scale.
    for (int i = 0; i < tickCount; ++i)
    {
        const float a = ((float) i / (float) tickCount) * juce::MathConstants<float>::twoPi;
        const auto& tick = i % ticksPerQuarter == 0 ? quarterTick
                         : i % ticksPerQuarter == ticksPerQuarter / 2 ? diagonalTick
                                                                      : shortTick;
        g.setColour (tick.colour);
        g.drawLine (juce::Line<float> (pointOnCircle (cx, cy, tick.innerRatio * r, a), pointOnCircle (cx, cy, tickOuterRatio * r, a)),
                    tick.thickness);
    }

    // Track, value arc and its glow.
    const float arcRadius = arcRadiusRatio * r;
    g.setColour (trackColour);
    g.strokePath (arcPath (cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle), arcStroke (arcThickness));
    const auto valueArc = arcPath (cx, cy, arcRadius, rotaryStartAngle, angle);
    g.setColour (accent);
    g.strokePath (valueArc, arcStroke (arcThickness));
    g.setColour (accent.withAlpha (glowAlpha));
    g.strokePath (valueArc, arcStroke (glowThickness));

    // Cap, inner ring and cross-hair.
    const float kr = capRadiusRatio * r;
    const float ring = innerRingRatio * kr;
    g.setColour (capColour);
    g.fillEllipse (circle (cx, cy, kr));
    g.setColour (capOutlineColour);
    g.drawEllipse (circle (cx, cy, kr), capOutlineThickness);
    g.setColour (innerRingColour);
    g.drawEllipse (circle (cx, cy, ring), innerRingThickness);
    g.setColour (crossHairColour);
    g.drawLine (cx - ring + crossHairShortfall, cy, cx + ring - crossHairShortfall, cy, crossHairThickness);
    g.drawLine (cx, cy - ring + crossHairShortfall, cx, cy + ring - crossHairShortfall, crossHairThickness);

    // Pointer, dark underlay first, and the hub.
    const auto tip = pointOnCircle (cx, cy, pointerLengthRatio * kr, angle);
    g.setColour (pointerUnderlayColour);
    g.drawLine (cx, cy, tip.x, tip.y, pointerUnderlayThickness);
    g.setColour (accent);
    g.drawLine (cx, cy, tip.x, tip.y, pointerThickness);
    g.setColour (accent.withAlpha (hubAlpha));
    g.fillEllipse (cx - hubRadius, cy - hubRadius, 2.0f * hubRadius, 2.0f * hubRadius);
    g.setColour (hubDotColour);
    g.fillEllipse (cx - hubDotRadius, cy - hubDotRadius, 2.0f * hubDotRadius, 2.0f * hubDotRadius);
}

void VorraAudioEditor::VorraKelmLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                   const juce::Colour&,
                                                                   bool shouldDrawButtonAsHighlighted,
                                                                   bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    auto face = displayColour;
    if (shouldDrawButtonAsHighlighted)
        face = face.brighter (buttonHighlightAmount);
    if (shouldDrawButtonAsDown)
        face = face.darker (buttonPressAmount);
    g.setColour (face);
    g.fillRoundedRectangle (bounds, buttonCornerSize);

    const bool on = button.getToggleState();
    const auto outline = button.hasKeyboardFocus (true) ? accentSky
                       : on ? accentSky.withAlpha (buttonOutlineOnAlpha)
                            : buttonOutlineOffColour;
    g.setColour (outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), buttonCornerSize, buttonOutlineThickness);

    if (on)
        drawCornerBrackets (g, bounds, buttonBracketArm, accentSky.withAlpha (buttonBracketAlpha));
}

void VorraAudioEditor::VorraKelmLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.getToggleState() ? accentSky : buttonTextOffColour);
    g.setFont (uiFont (buttonFontHeight, "Bold"));
    g.drawFittedText (button.getButtonText(),
                      buttonTextInset, 0, juce::jmax (0, button.getWidth() - 2 * buttonTextInset), juce::jmax (0, button.getHeight()),
                      juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
namespace
{
// The controls' text, and the level display's smoothing: each timer tick keeps 0.8 of
// the shown level and takes 0.2 of the new one. The two weights are written apart
// because 1 - 0.8f is not 0.2f in single precision.
constexpr float captionFontHeight = 13.0f, readoutFontHeight = 12.0f;
const juce::Colour readoutColour = inkMuted.brighter (0.4f);
constexpr int levelTimerMs = 16;
constexpr float levelKept = 0.8f, levelTaken = 0.2f;
} // namespace

VorraAudioEditor::VorraAudioEditor (VorraAudioProcessor& owner)
    : AudioProcessorEditor (owner), processorRef (owner)
{
    setSize (editorWidth, editorHeight);
    setLookAndFeel (&lookAndFeel);

    // Every repaint, whichever part asks for it, is drawn into one image of the whole
    // editor and copied to the screen from there. The renderer's anti-aliasing depends
    // a little on where in its target a shape lands, so drawing each part at one fixed
    // place is what keeps a repaint of a knob alone the same pixels as a whole repaint.
    // The backdrop covers every pixel, so nothing behind the editor need be drawn.
    setOpaque (true);
    setBufferedToImage (true);

    const auto knobList = knobs();
    for (int i = 0; i < knobCount; ++i)
    {
        auto& knob = *knobList[(size_t) i];
        knob.setName (knobFaces[i].id);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        addAndMakeVisible (knob);
    }

    auto styleCaption = [this] (juce::Label& label, const char* text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, inkColour);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (uiFont (captionFontHeight, "Bold"));
        addAndMakeVisible (label);
    };
    auto styleReadout = [this] (juce::Label& label)
    {
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, readoutColour);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        label.setFont (uiFont (readoutFontHeight, "Bold"));
        addAndMakeVisible (label);
    };

    const auto captionList = captions();
    for (int i = 0; i < knobCount; ++i)
        styleCaption (*captionList[(size_t) i], knobFaces[i].caption);
    for (auto* readout : readouts())
        styleReadout (*readout);

    // Every read-out is rewritten whichever knob moved.
    auto refreshReadouts = [this]
    {
        const auto knobsNow = knobs();
        const auto readoutList = readouts();
        for (size_t i = 0; i < knobsNow.size(); ++i)
            readoutList[i]->setText (juce::String (juce::roundToInt (knobsNow[i]->getValue() * 100.0)),
                                     juce::dontSendNotification);
    };
    for (auto* knob : knobList)
        knob->onValueChange = refreshReadouts;

    freezeButton.setName (ID::freeze);
    freezeButton.setButtonText ("FREEZE");
    freezeButton.setClickingTogglesState (true);
    // The button repaints itself when it flips; the header's tint is the editor's to redraw.
    freezeButton.onStateChange = [this] { repaintWhatChanged(); };
    addAndMakeVisible (freezeButton);

    for (int i = 0; i < knobCount; ++i)
        sliderAttachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processorRef.apvts, knobFaces[i].id, *knobList[(size_t) i]);
    if (processorRef.apvts.getParameter (ID::freeze) != nullptr)
        freezeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processorRef.apvts, ID::freeze, freezeButton);

    refreshReadouts();
    // The first paint is a whole one and shows the state as it stands now.
    shownLitSegments = litSegmentCount (displayLevel);
    shownFrozen = freezeButton.getToggleState();
    startTimer (levelTimerMs);
}

VorraAudioEditor::~VorraAudioEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

std::array<juce::Slider*, 8> VorraAudioEditor::knobs() noexcept
{
    return { &sizeSlider, &gravitySlider, &shimmerSlider, &mixSlider,
             &dampingSlider, &scatterSlider, &chopSlider, &driftSlider };
}

std::array<juce::Label*, 8> VorraAudioEditor::captions() noexcept
{
    return { &sizeLabel, &gravityLabel, &shimmerLabel, &mixLabel,
             &dampingLabel, &scatterLabel, &chopLabel, &driftLabel };
}

std::array<juce::Label*, 8> VorraAudioEditor::readouts() noexcept
{
    return { &sizeValueLabel, &gravityValueLabel, &shimmerValueLabel, &mixValueLabel,
             &dampingValueLabel, &scatterValueLabel, &chopValueLabel, &driftValueLabel };
}

//==============================================================================
namespace
{
// The knob grid: two rows of four columns, each a caption over a knob over its read-out,
// all three centred on the column's centre line. The columns share the panel's width,
// less what is kept for the meter, from the header's left edge on. Heights are measured
// down from the grid's top.
constexpr int gridColumns = 4;
constexpr int smallestGridArea = 16;      // the panel width and height the grid reckons with, at the least
constexpr int gridTop = 66;
constexpr int gridBottomMargin = 16;      // a short editor raises the grid's top to keep this much below it
constexpr int meterReserve = 58;          // of the panel's width, left out of the columns: the inset and the meter's strip
constexpr int secondRowOffset = 152;
constexpr int captionTop = 40, captionWidth = 110, captionHeight = 18;
constexpr int knobTop = 64, knobSize = 90;
constexpr int readoutTop = 158, readoutWidth = 106, readoutHeight = 16;
const juce::Rectangle<int> freezeButtonBounds { 228, 38, 96, 36 }; // in the header, whatever the editor's size
} // namespace

void VorraAudioEditor::resized()
{
    const int panelWidth = juce::jmax (getWidth() - 2 * panelMargin, smallestGridArea);
    const int panelHeight = juce::jmax (getHeight() - 2 * panelMargin, smallestGridArea);
    const int top = juce::jmin (panelHeight - gridBottomMargin, gridTop);
    const int columnWidth = (panelWidth - meterReserve) / gridColumns;
    const int halfColumn = (panelWidth - meterReserve) / (2 * gridColumns);

    freezeButton.setBounds (freezeButtonBounds);

    const auto knobList = knobs();
    const auto captionList = captions();
    const auto readoutList = readouts();
    for (size_t i = 0; i < knobList.size(); ++i)
    {
        const int column = (int) i % gridColumns;
        const int rowTop = top + (i < gridColumns ? 0 : secondRowOffset);
        const int centre = headerLeft + halfColumn + column * columnWidth;
        captionList[i]->setBounds (centre - captionWidth / 2, rowTop + captionTop, captionWidth, captionHeight);
        knobList[i]->setBounds (centre - knobSize / 2, rowTop + knobTop, knobSize, knobSize);
        readoutList[i]->setBounds (centre - readoutWidth / 2, rowTop + readoutTop, readoutWidth, readoutHeight);
    }
    backdropCache = {};
}

void VorraAudioEditor::timerCallback()
{
    const float level = processorRef.outputLevel.load (std::memory_order_relaxed);
    displayLevel = levelKept * displayLevel + levelTaken * level;
    repaintWhatChanged();
}

void VorraAudioEditor::repaintWhatChanged()
{
    // Knobs, read-outs and the button repaint themselves when their values change.
    const int lit = litSegmentCount (displayLevel);
    const bool frozen = freezeButton.getToggleState();
    if (lit == shownLitSegments && frozen == shownFrozen)
        return;

    // Minimised, hidden by the host or off the desktop: paint nothing. What changed
    // meanwhile is asked for on the first tick after the editor shows again.
    if (! isShowing())
        return;

    if (lit != shownLitSegments)
        repaint (meterSegmentsArea (juce::jmin (lit, shownLitSegments), juce::jmax (lit, shownLitSegments)));
    if (frozen != shownFrozen)
        repaint (headerArea());
    shownLitSegments = lit;
    shownFrozen = frozen;
}

//==============================================================================
namespace
{
// The backdrop. The panel carries a faint dot grid, a frame and brackets; the header
// strip an underline with a tick at each end, and the two-word title with an accent bar
// at its left. Each knob casts a soft shadow, and freeze tints the header.
const juce::Colour dotGridColour { 0x05ffffff };
constexpr float dotGridStart = 38.0f, dotGridPitch = 24.0f; // from the editor's top left
const juce::Colour panelOutlineColour { 0x0effffff };
constexpr float panelOutlineThickness = 0.8f;
constexpr float panelBracketArm = 20.0f;
constexpr juce::uint8 panelBracketAlpha = 0xa6;

constexpr float underlineThickness = 0.8f;
constexpr juce::uint8 underlineAlpha = 0x80;
constexpr float underlineTickWidth = 4.0f, underlineTickHeight = 5.0f; // at each end of the underline,
constexpr float underlineTickRise = 4.0f;                               // their tops this far above it
constexpr juce::uint8 underlineTickAlpha = 0xbf;

constexpr float titleFontHeight = 26.0f, titleKerning = 0.06f;
constexpr float titleLeft = 64.0f, titleWidth = 130.0f, titleHeight = 26.0f; // each word's box
constexpr float firstWordTop = 32.0f, secondWordTop = 59.0f;
const juce::Colour titleHighlight { 0x12ffffff }; // a pixel above the face
const juce::Colour titleShadow { 0x96000000 };    // a pixel below it
const juce::Colour titleFace { 0xff82848c };
const juce::Rectangle<float> titleAccentBar { 52.0f, 36.0f, 2.0f, 44.0f };
constexpr juce::uint8 titleAccentAlpha = 0xcc;

const juce::Colour knobShadowColour { 0x26000000 };
constexpr int knobShadowInset = 10; // on every side of the knob
constexpr int knobShadowDrop = 8;   // and moved this far down

constexpr juce::uint8 freezeTintAlpha = 0x0f;
constexpr juce::uint8 freezeUnderlineAlpha = 0x59;
} // namespace

VorraAudioEditor::BackdropGeometry VorraAudioEditor::backdropGeometry() const noexcept
{
    BackdropGeometry b;
    const float W = (float) getWidth(), H = (float) getHeight();
    b.panelWidth = juce::jmax (W - 2 * panelMargin, 0.0f);
    b.panelHeight = juce::jmax (H - 2 * panelMargin, 0.0f);
    b.headerWidth = juce::jmax (b.panelWidth - 2 * panelInset, 0.0f);
    b.headerRight = b.headerWidth + headerLeft;
    // The meter stands centred between the underline and the panel's bottom inset.
    const float innerHeight = juce::jmax (b.panelHeight - 2 * panelInset, 0.0f);
    const float innerBottom = innerHeight + headerTop;
    b.meterLeft = b.headerRight - meterFromHeaderRight;
    b.meterTop = (innerBottom + underlineY) * 0.5f - meterHeight * 0.5f;
    return b;
}

juce::Rectangle<int> VorraAudioEditor::meterSegmentsArea (int firstSegment, int endSegment) const noexcept
{
    const auto b = backdropGeometry();
    juce::Rectangle<float> area;
    for (int i = firstSegment; i < endSegment; ++i)
        area = area.getUnion (meterSegment (b.meterLeft, b.meterTop, i).halo);
    return area.getSmallestIntegerContainer();
}

juce::Rectangle<int> VorraAudioEditor::headerArea() const noexcept
{
    // The tinted strip and the underline below it, with a pixel to spare: the renderer
    // shades the last pixel of a line that ends exactly on the edge of the area being
    // painted a shade differently from one that runs on.
    const auto b = backdropGeometry();
    const juce::Rectangle<float> strip (headerLeft, headerTop, b.headerWidth, headerHeight);
    const juce::Rectangle<float> underline (headerLeft, underlineY - 0.5f * underlineThickness,
                                            b.headerRight - headerLeft, underlineThickness);
    return strip.getUnion (underline).getSmallestIntegerContainer().expanded (1);
}

void VorraAudioEditor::paint (juce::Graphics& g)
{
    const auto b = backdropGeometry();

    // The static backdrop changes only with the size and the display's scale. Drawn onto
    // the opaque black of its first step, at one cache pixel per screen pixel, a copy of
    // it is the same pixels as drawing it afresh.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixels = (getLocalBounds() * scale).withZeroOrigin();
    if (backdropCacheEnabled && ! pixels.isEmpty())
    {
        const auto pointsToPixels = juce::AffineTransform::scale ((float) pixels.getWidth() / (float) getWidth(),
                                                                  (float) pixels.getHeight() / (float) getHeight());
        if (backdropCache.getBounds() != pixels)
        {
            backdropCache = juce::Image (juce::Image::RGB, pixels.getWidth(), pixels.getHeight(), false);
            juce::Graphics cacheGraphics (backdropCache);
            cacheGraphics.addTransform (pointsToPixels);
            paintStaticBackdrop (cacheGraphics, b);
        }
        // Undoing the display's scale makes the copy a plain opaque pixel blit.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (backdropCache, pointsToPixels.inverted());
    }
    else
    {
        paintStaticBackdrop (g, b);
    }

    // Meter segments, 1/18 of full scale each, with a halo round the lit ones.
    const float level = displayLevel;
    for (int i = 0; i < meterSegmentCount; ++i)
    {
        const auto segment = meterSegment (b.meterLeft, b.meterTop, i);
        const auto c = segmentColour (i);
        const bool lit = segmentLit (i, level);
        g.setColour (lit ? c : stepOffColour);
        g.fillRect (segment.face);
        if (lit)
        {
            g.setColour (c.withAlpha (segmentHaloAlpha));
            g.fillRect (segment.halo);
        }
    }

    // Soft shadows under the knobs.
    for (auto* knob : knobs())
    {
        const auto k = knob->getBounds();
        g.setColour (knobShadowColour);
        g.fillEllipse ((float) k.getX() + (float) knobShadowInset,
                       (float) k.getY() + (float) (knobShadowInset + knobShadowDrop),
                       (float) juce::jmax (k.getWidth() - 2 * knobShadowInset, 0),
                       (float) juce::jmax (k.getHeight() - 2 * knobShadowInset, 0));
    }

    // Cool tint over the header while frozen.
    if (freezeButton.getToggleState())
    {
        g.setColour (accentSky.withAlpha (freezeTintAlpha));
        g.fillRect (juce::Rectangle<float> (headerLeft, headerTop, b.headerWidth, headerHeight));
        g.setColour (accentSky.withAlpha (freezeUnderlineAlpha));
        g.drawLine (headerLeft, underlineY, b.headerRight, underlineY, underlineThickness);
    }
}

void VorraAudioEditor::paintStaticBackdrop (juce::Graphics& g, const BackdropGeometry& b) const
{
    g.fillAll (bgColour);

    // Panel with its dot grid, frame and brackets.
    const juce::Rectangle<float> panel (panelMargin, panelMargin, b.panelWidth, b.panelHeight);
    g.setColour (panelColour);
    g.fillRect (panel);
    if (panelMargin + b.panelWidth > dotGridStart && panelMargin + b.panelHeight > dotGridStart)
    {
        g.setColour (dotGridColour);
        for (float x = dotGridStart; x < panelMargin + b.panelWidth; x += dotGridPitch)
            for (float y = dotGridStart; y < panelMargin + b.panelHeight; y += dotGridPitch)
                g.fillRect (juce::Rectangle<float> (x, y, 1.0f, 1.0f));
    }
    g.setColour (panelOutlineColour);
    g.drawRect (panel, panelOutlineThickness);
    drawCornerBrackets (g, panel, panelBracketArm, accentHot.withAlpha (panelBracketAlpha));

    // Header strip, its underline and end ticks.
    g.setColour (displayColour);
    g.fillRect (juce::Rectangle<float> (headerLeft, headerTop, b.headerWidth, headerHeight));
    g.setColour (accentHot.withAlpha (underlineAlpha));
    g.drawLine (headerLeft, underlineY, b.headerRight, underlineY, underlineThickness);
    g.setColour (accentHot.withAlpha (underlineTickAlpha));
    const float tickTop = underlineY - underlineTickRise;
    g.fillRect (juce::Rectangle<float> (headerLeft, tickTop, underlineTickWidth, underlineTickHeight));
    g.fillRect (juce::Rectangle<float> (b.headerRight - underlineTickWidth, tickTop, underlineTickWidth, underlineTickHeight));

    // Title: each word as highlight, shadow, then face.
    g.setFont (uiFont (titleFontHeight, "Bold").withExtraKerningFactor (titleKerning));
    const juce::Justification titleJustification (juce::Justification::centredLeft);
    auto drawTitleWord = [&] (const char* word, float faceTop)
    {
        const std::pair<juce::Colour, float> passes[] = { { titleHighlight, -1.0f }, { titleShadow, 1.0f }, { titleFace, 0.0f } };
        for (const auto& [colour, offset] : passes)
        {
            g.setColour (colour);
            g.drawText (word, juce::Rectangle<float> (titleLeft, faceTop + offset, titleWidth, titleHeight), titleJustification, true);
        }
    };
    drawTitleWord ("VORRA", firstWordTop);
    drawTitleWord ("KELM", secondWordTop);
    g.setColour (accentHot.withAlpha (titleAccentAlpha));
    g.fillRect (titleAccentBar);

    // Meter body, frame, brackets and caption; the segments are drawn over them.
    const juce::Rectangle<float> meterBody (b.meterLeft, b.meterTop, meterWidth, meterHeight);
    g.setColour (displayColour);
    g.fillRect (meterBody);
    g.setColour (meterOutlineColour);
    g.drawRect (juce::Rectangle<float> (b.meterLeft + 0.5f, b.meterTop + 0.5f, meterWidth - 1.0f, meterHeight - 1.0f),
                meterOutlineThickness);
    drawCornerBrackets (g, meterBody, meterBracketArm, accentHot.withAlpha (meterBracketAlpha));
    g.setColour (inkMuted);
    g.setFont (uiFont (meterCaptionFontHeight, "Bold"));
    g.drawText ("OUT", juce::Rectangle<int> ((int) (b.meterLeft + meterCaptionLeft), (int) (b.meterTop + meterCaptionTop),
                                             meterCaptionWidth, meterCaptionHeight),
                juce::Justification::centred, true);
}

void VorraAudioEditor::setBackdropCacheEnabled (bool shouldCache)
{
    backdropCacheEnabled = shouldCache;
    backdropCache = {};
    repaint();
}
