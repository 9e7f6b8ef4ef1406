// The editor repaints itself whole every 16 ms, so one full paint is the application's
// idle cost: the backdrop, the meter, eight knobs, the labels and the button, drawn by
// the software renderer into an image of the window's size.
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

static void editorFullRepaint (benchmark::State& state)
{
    VorraAudioProcessor processor;
    VorraAudioEditor editor (processor);
    // A meter half lit, as with music playing.
    processor.outputLevel.store (2.5f);
    static_cast<juce::Timer&> (editor).timerCallback();

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (400, 200));
    }
}
BENCHMARK (editorFullRepaint)->Unit (benchmark::kMillisecond);

static void editorBackdropOnly (benchmark::State& state)
{
    VorraAudioProcessor processor;
    VorraAudioEditor editor (processor);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paint (g);
    }
}
BENCHMARK (editorBackdropOnly)->Unit (benchmark::kMillisecond);
