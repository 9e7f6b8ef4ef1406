// "Load a saved state..." hands the processor the whole content of the chosen file.
// Files that are no state blob must leave the state exactly as it was.

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace testing_helpers;

namespace
{
juce::MemoryBlock randomBytes (size_t size, unsigned seed)
{
    juce::MemoryBlock block (size);
    std::mt19937 rng (seed);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char> (rng());
    return block;
}

/** Writes the bytes to a file and loads it the way the application's menu does. */
void loadThroughFile (VorraAudioProcessor& p, const juce::MemoryBlock& content)
{
    juce::TemporaryFile file;
    ASSERT_TRUE (file.getFile().replaceWithData (content.getData(), content.getSize()));
    juce::MemoryBlock data;
    file.getFile().loadFileAsData (data);
    p.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
}
} // namespace

TEST (StateFile, FilesThatAreNoStateChangeNothing)
{
    VorraAudioProcessor p;
    setPlainValue (p, ID::size, 0.9f);
    setPlainValue (p, ID::mix, 0.2f);
    setPlainValue (p, ID::freeze, 1.0f);
    const auto before = blobOf (p);

    // A saved state with other values, to cut short.
    VorraAudioProcessor other;
    setPlainValue (other, ID::mix, 0.7f);
    setPlainValue (other, ID::drift, 0.3f);
    const auto saved = blobOf (other);

    const auto prefix = [&] (size_t n) { return juce::MemoryBlock (saved.getData(), n); };
    juce::MemoryBlock hugeWithHeader = randomBytes (50u << 20, 2);
    std::memcpy (hugeWithHeader.getData(), saved.getData(), 8); // magic and length field

    const std::string xmlWithoutHeader = R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="mix" value="0.7"/></PARAMETERS>)";
    const std::string settingsFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n";

    struct Case
    {
        const char* what;
        juce::MemoryBlock content;
    };
    const std::vector<Case> cases {
        { "empty file", {} },
        { "cut inside the magic", prefix (3) },
        { "cut after the length field", prefix (8) },
        { "cut after the first text byte", prefix (9) },
        { "cut inside the XML", prefix (saved.getSize() / 2) },
        { "cut before the closing tag", prefix (saved.getSize() - 1 - std::strlen ("</PARAMETERS>")) },
        { "50 MB of noise", randomBytes (50u << 20, 1) },
        { "50 MB of noise behind a valid header", hugeWithHeader },
        { "state XML without the header", juce::MemoryBlock (xmlWithoutHeader.data(), xmlWithoutHeader.size()) },
        { "the application's settings file", juce::MemoryBlock (settingsFile.data(), settingsFile.size()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setStateInformation (before.getData(), static_cast<int> (before.getSize()));
        loadThroughFile (p, c.content);
        EXPECT_EQ (blobOf (p), before);
    }

    // The whole file does load: the cases above failed for their content alone.
    loadThroughFile (p, saved);
    EXPECT_EQ (blobOf (p), saved);
}

// The application's settings file is read by the framework's parser at start-up, before
// any of our code sees it; damaged, it must read as empty (the application then starts
// afresh), never past its end, and never hang.
TEST (SettingsFile, DamagedTextReadsAsNoSettings)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"0";
    auto settingsIn = [] (const std::string& text)
    {
        juce::TemporaryFile file (".settings");
        EXPECT_TRUE (file.getFile().replaceWithData (text.data(), text.size()));
        juce::PropertiesFile settings (file.getFile(), juce::PropertiesFile::Options());
        return settings.getAllProperties();
    };

    const auto good = settingsIn (head + "&#x31;&amp;\"/>\n</PROPERTIES>\n");
    EXPECT_EQ (good["shouldMuteInput"], "01&");
    // An instruction inside text once made the parser read the same text for ever.
    const auto instruction = settingsIn (head + "\"/>x<?p?>y<VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>");
    EXPECT_EQ (instruction["windowX"], "7");

    for (const std::string damaged : { "&#x", "&#", "&#123", "&amp", "\"/>&#x", "\"/>&#\n</PROPERTIES>", "\xc0\xa2/></PROPERTIES>" })
    {
        SCOPED_TRACE (damaged);
        EXPECT_EQ (settingsIn (head + damaged).size(), 0);
    }

    // The framework's binary form: "PROP", a count, then each key and value up to a zero.
    // A key that is not UTF-8 once went into a string that overran its copy.
    const auto binary = [] (const std::string& key) { return std::string ("PROP\x01\0\0\0", 8) + key + '\0' + "1" + '\0'; };
    EXPECT_EQ (settingsIn (binary ("windowX"))["windowX"], "1");
    EXPECT_EQ (settingsIn (binary ("\xe0\xc3\xa9\xbe\xb3\xaa\xba\xe1nam")).size(), 0);
}
