#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VorraAudioEditor : public juce::AudioProcessorEditor,
                         public juce::Timer
{
public:
    explicit VorraAudioEditor (VorraAudioProcessor& processor);
    ~VorraAudioEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The static part of the backdrop is kept in an image between repaints, one pixel of
        it per pixel of the screen at the display's scale; switching that off draws every
        step afresh (the reference the cache is checked against). */
    void setBackdropCacheEnabled (bool shouldCache);

    /** Draws the knobs and the freeze button in the product's style. Holds no state. */
    class VorraKelmLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ~VorraKelmLookAndFeel() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;
    };

private:
    void timerCallback() override;

    /** Asks for a repaint of just the backdrop areas whose drawing changed since they were
        last asked for: the meter segments that went on or off, the header when freeze
        flipped. Nothing changed, or the editor is not on screen: no repaint at all. */
    void repaintWhatChanged();

    VorraKelmLookAndFeel lookAndFeel;
    VorraAudioProcessor& processorRef;

    juce::Slider sizeSlider, gravitySlider, shimmerSlider, mixSlider;
    juce::Label sizeLabel, gravityLabel, shimmerLabel, mixLabel;
    juce::Label sizeValueLabel, gravityValueLabel, shimmerValueLabel, mixValueLabel;

    juce::Slider dampingSlider, scatterSlider, chopSlider, driftSlider;
    juce::Label dampingLabel, scatterLabel, chopLabel, driftLabel;
    juce::Label dampingValueLabel, scatterValueLabel, chopValueLabel, driftValueLabel;

    juce::TextButton freezeButton;

    // After the controls they bind, so they are destroyed first.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;

    float displayLevel = 0.0f;

    // The meter and freeze state the screen was last asked to show.
    int shownLitSegments = 0;
    bool shownFrozen = false;

    /** Where the backdrop's parts stand at the editor's current size. */
    struct BackdropGeometry
    {
        float panelWidth, panelHeight;
        float headerWidth, headerRight;
        float meterLeft, meterTop;
    };
    BackdropGeometry backdropGeometry() const noexcept;
    juce::Rectangle<int> meterSegmentsArea (int firstSegment, int endSegment) const noexcept;
    juce::Rectangle<int> headerArea() const noexcept;
    void paintStaticBackdrop (juce::Graphics&, const BackdropGeometry&) const;
    juce::Image backdropCache;
    bool backdropCacheEnabled = true;

    /** The knobs, their captions and read-outs in grid order: row 1 left to right, then row 2. */
    std::array<juce::Slider*, 8> knobs() noexcept;
    std::array<juce::Label*, 8> captions() noexcept;
    std::array<juce::Label*, 8> readouts() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorraAudioEditor)
};
