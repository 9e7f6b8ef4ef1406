#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message manager (and the rest of its start-up) for parameter
// state, components and fonts, as it would in the application.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
