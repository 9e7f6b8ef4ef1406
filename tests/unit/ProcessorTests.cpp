// The processor shell: parameter table, bus layouts and the constant queries.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
// Checks what a host can ask of the processor without ever preparing it or running audio:
// parameters, bus layouts, constant answers, the factory function and the editor. Each test builds
// its own processor, so a value set in one cannot reach another. The parameter test walks the
// expected rows and the processor's own list by the same index, which makes the order part of the
// check. The later tests go through the helpers in TestHelpers.h to read and write plain values.
struct ParameterRow
{
    const char* id;
    const char* name;
    float defaultValue;
};

/** The ids as hosts, saved states and presets know them, written out rather than taken
    from ID:: so that renaming one in the code fails here. */
const ParameterRow expectedTable[] = {
    { "size", "Size", 0.5f },       { "gravity", "Gravity", 0.72f }, { "damping", "Damping", 0.45f },
    { "shimmer", "Shimmer", 0.0f }, { "scatter", "Scatter", 0.0f },  { "chop", "Chop", 0.0f },
    { "drift", "Drift", 0.0f },     { "mix", "Mix", 0.5f },          { "freeze", "Freeze", 0.0f },
};
} // namespace

TEST (Processor, ParameterTableInOrderWithDefaultsAndRanges)
{
    VorraAudioProcessor p;
    const auto& params = p.getParameters();
    // Stops the test here on a wrong count, since the loop below indexes nine entries on both
    // sides.
    ASSERT_EQ (params.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (expectedTable[i].id);
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (param, nullptr) << "every parameter is a continuous float, freeze included";
        EXPECT_EQ (param->getParameterID(), expectedTable[i].id);
        EXPECT_EQ (param->getParameterID(), parameterIds[static_cast<size_t> (i)]) << "the order the code names";
        EXPECT_EQ (param->getName (100), expectedTable[i].name);
        EXPECT_EQ (param->getParameterIndex(), i);
        EXPECT_FLOAT_EQ (param->get(), expectedTable[i].defaultValue);
        EXPECT_EQ (param->range.start, 0.0f);
        EXPECT_EQ (param->range.end, 1.0f);
        // An interval of 0 means the value is never snapped to steps.
        EXPECT_EQ (param->range.interval, 0.0f);
        EXPECT_FALSE (param->range.symmetricSkew);
        // Only the first row, size, has a skewed range.
        EXPECT_EQ (param->range.skew, i == 0 ? 0.6f : 1.0f);
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
    }
}

TEST (Processor, SizeIsSkewedAndEveryOtherParameterIsLinear)
{
    VorraAudioProcessor p;
    auto* size = p.apvts.getParameter (ID::size);
    // A skewed range from 0 to 1 maps plain to normalised as plain ^ skew: 0.5 ^ 0.6 = 0.6598.
    EXPECT_NEAR (size->getValue(), 0.6598f, 1e-4f);
    size->setValueNotifyingHost (0.5f);
    // The way back uses the inverse power: 0.5 ^ (1 / 0.6) = 0.3150.
    EXPECT_NEAR (plainValue (p, ID::size), 0.3150f, 1e-4f);

    for (const auto* id : { ID::gravity, ID::damping, ID::shimmer, ID::scatter, ID::chop, ID::drift, ID::mix, ID::freeze })
    {
        SCOPED_TRACE (id);
        auto* param = p.apvts.getParameter (id);
        // 0.37 is neither an end nor a midpoint, so a hidden skew or a switch-like rounding of
        // freeze would show up as a different number.
        param->setValueNotifyingHost (0.37f);
        EXPECT_FLOAT_EQ (plainValue (p, id), 0.37f);
        EXPECT_FLOAT_EQ (param->getValue(), 0.37f);
    }
}

TEST (Processor, TextConversionsAndClamping)
{
    VorraAudioProcessor p;
    auto* mix = p.apvts.getParameter (ID::mix);
    EXPECT_EQ (mix->getText (mix->getValue(), 1024), "0.5000000");
    // The second argument caps the text's length: the first three characters of 0.5000000 are 0.5.
    EXPECT_EQ (mix->getText (mix->getValue(), 3), "0.5");
    EXPECT_FLOAT_EQ (mix->getValueForText ("0.25"), 0.25f);
    // Typed values beyond the range land on its nearest end.
    EXPECT_FLOAT_EQ (mix->getValueForText ("7"), 1.0f);
    EXPECT_FLOAT_EQ (mix->getValueForText ("-2"), 0.0f);
}

TEST (Processor, OnlyStereoInAndStereoOutIsSupported)
{
    VorraAudioProcessor p;
    using Set = juce::AudioChannelSet;
    // An empty list gives a layout with no bus at all on that side, which differs from one bus
    // that is present but disabled; both are tried below.
    auto layout = [] (std::vector<Set> ins, std::vector<Set> outs)
    {
        juce::AudioProcessor::BusesLayout l;
        for (auto& s : ins) l.inputBuses.add (s);
        for (auto& s : outs) l.outputBuses.add (s);
        return l;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layout ({ Set::stereo() }, { Set::stereo() })));

    const juce::AudioProcessor::BusesLayout refused[] = {
        layout ({ Set::mono() }, { Set::mono() }),
        layout ({ Set::stereo() }, { Set::mono() }),
        layout ({ Set::mono() }, { Set::stereo() }),
        layout ({}, { Set::stereo() }),
        layout ({ Set::disabled() }, { Set::stereo() }),
        layout ({ Set::create5point1() }, { Set::create5point1() }),
    };
    for (const auto& l : refused)
        EXPECT_FALSE (p.checkBusesLayoutSupported (l));

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
}

TEST (Processor, ConstantQueries)
{
    VorraAudioProcessor p;
    EXPECT_EQ (p.getName(), "Vorra Kelm");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Neither call may change anything: 3 lies outside the single program, and the index must
    // still read 0.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    for (int i : { -1, 0, 5 })
        EXPECT_EQ (p.getProgramName (i), "");

    // Both go to their maximum first, so a tail length that depended on them would no longer be
    // 10.
    setPlainValue (p, ID::size, 1.0f);
    setPlainValue (p, ID::freeze, 1.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), 10.0);
}

TEST (Processor, CreatePluginFilterMakesAFreshProcessorAtDefaults)
{
    // The factory returns an owning raw pointer, which the unique_ptr takes over at once.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    auto* vorra = dynamic_cast<VorraAudioProcessor*> (p.get());
    ASSERT_NE (vorra, nullptr);
    EXPECT_TRUE (vorra->engine.leftDelayLines[0].empty()) << "nothing is allocated before prepareToPlay";
    EXPECT_EQ (vorra->currentSampleRate, 44100.0);
    EXPECT_EQ (vorra->levelRelease, 0.9998f);
    EXPECT_EQ (vorra->smoothedDamping, 0.5f);
}

TEST (Processor, EditorIsTheProductsOwnAtItsFixedSize)
{
    VorraAudioProcessor p;
    // Declared after the processor, so the editor is destroyed first, while the processor it
    // belongs to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 860);
    EXPECT_EQ (editor->getHeight(), 440);
    EXPECT_FALSE (editor->isResizable());
}
