// The state blob: its exact bytes, the round trip, and every way a load is refused.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_helpers;

namespace
{
/** The XML text of a blob (after the eight header bytes, before the terminator). */
juce::String xmlOf (const juce::MemoryBlock& blob)
{
    // Nine bytes are not text: eight of header and one terminator. A blob of 29 bytes thus holds
    // 20 bytes of XML.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

/** Builds a blob around the given XML text, with an optional length field override. */
juce::MemoryBlock blobWithText (const std::string& text, std::optional<int32_t> lengthField = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // The stream writes little-endian, so this number becomes the bytes 56 43 32 21, which spell
    // "VC2!".
    out.writeInt (0x21324356);
    // The length counts the text alone, without header or terminator. An override lets a test make
    // the field disagree with the data.
    out.writeInt (lengthField.value_or (static_cast<int32_t> (text.size())));
    out.write (text.data(), text.size());
    out.writeByte (0);
    // The stream grows the block in larger steps than it writes. Flushing trims it to the bytes
    // written, which must happen before the return because the stream is still alive then.
    out.flush();
    return block;
}

std::array<float, 9> allValues (VorraAudioProcessor& p)
{
    std::array<float, 9> v {};
    // The cast has to succeed, so the first nine parameters must all be float parameters. The
    // values are in plain units, not normalised ones.
    for (int i = 0; i < 9; ++i)
        v[(size_t) i] = dynamic_cast<juce::AudioParameterFloat*> (p.getParameters()[i])->get();
    return v;
}

/** A state whose mix child holds a chain of elements the given number of levels deep
    (counting the root), each closed in turn. */
std::string nested (int depth)
{
    std::string open, close;
    // The root and the mix child are levels one and two, so counting starts at three: a depth of 5
    // adds three <x> elements.
    for (int i = 3; i <= depth; ++i)
        open += "<x>", close += "</x>";
    return "<PARAMETERS><PARAM id=\"mix\" value=\"0.9\">" + open + close + "</PARAM></PARAMETERS>";
}

void setNonDefaults (VorraAudioProcessor& p)
{
    // The values climb 0.11, 0.20, 0.29 and so on. Since each parameter gets its own value, a
    // mix-up between two of them shows in a comparison.
    float value = 0.11f;
    for (auto* id : parameterIds)
    {
        setPlainValue (p, id, value);
        value += 0.09f;
    }
}
} // namespace

TEST (State, FreshBlobIsByteExact)
{
    VorraAudioProcessor p;
    const auto block = blobOf (p);
    const std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS>)"
        R"(<PARAM id="chop" value="0.0"/><PARAM id="damping" value="0.449999988079071"/>)"
        R"(<PARAM id="drift" value="0.0"/><PARAM id="freeze" value="0.0"/>)"
        R"(<PARAM id="gravity" value="0.7200000286102295"/><PARAM id="mix" value="0.5"/>)"
        R"(<PARAM id="scatter" value="0.0"/><PARAM id="shimmer" value="0.0"/>)"
        R"(<PARAM id="size" value="0.4999999701976776"/></PARAMETERS>)"; // 0.5 through the 0.6 skew and back

    EXPECT_EQ (xmlOf (block), juce::String (xml));
    // This has to stop the test on failure, because the checks below index into the block by these
    // sizes.
    ASSERT_EQ (block.getSize(), xml.size() + 9);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    uint32_t length = 0;
    std::memcpy (&length, bytes + 4, 4);
    // The field excludes the terminator, so it is nine less than the size of the block.
    EXPECT_EQ (length, xml.size());
    EXPECT_EQ (std::string (bytes + 8, xml.size()), xml);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (bytes[block.getSize() - 2], '>');
}

TEST (State, SaveOverwritesTheBlockFromItsStart)
{
    VorraAudioProcessor p;
    // The block starts far larger than any state here. Equality also compares sizes, so a save
    // that left the old tail in place would fail.
    juce::MemoryBlock block (100000, true);
    p.getStateInformation (block);
    EXPECT_EQ (block, blobOf (p));
}

TEST (State, RoundTripRestoresEveryValueExactly)
{
    VorraAudioProcessor source;
    setNonDefaults (source);
    const auto block = blobOf (source);

    VorraAudioProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());
    // The comparison is exact: the decimal text must carry enough digits to bring back the same
    // floats.
    EXPECT_EQ (allValues (target), allValues (source));
    // Saving again must give the same bytes, so repeated saving and loading does not let values
    // drift.
    EXPECT_EQ (blobOf (target), block);
}

TEST (State, MalformedBlobsChangeNothing)
{
    VorraAudioProcessor p;
    // Starting away from the defaults makes a refused load that resets parameters visible, not
    // just one that applies new values.
    setNonDefaults (p);
    const auto before = allValues (p);
    const auto good = blobOf (p);
    // Mix at 0.9 is a value setNonDefaults never produces, so a blob that gets through by mistake
    // changes the result.
    const std::string validXml = R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="mix" value="0.9"/></PARAMETERS>)";

    // Only the four magic bytes differ from a blob that would load, so a refusal can come from
    // nothing else.
    auto withMagic = [&] (const char* magic)
    {
        auto b = blobWithText (validXml);
        std::memcpy (b.getData(), magic, 4);
        return b;
    };

    struct Case
    {
        // The name is an owned string because the loop further down builds names by concatenation.
        std::string what;
        juce::MemoryBlock blob;
    };
    // Blobs with zero bytes inside are given explicit sizes, since a plain literal would end at
    // the first zero. The unclosed nesting case keeps 90040 characters: 40 for the two outer tags,
    // 89994 for 29998 opening <x> tags, and only six of the closing ones. The 14-byte case has a
    // length field of 6, exactly its text, so nothing follows the cut reference.
    std::vector<Case> cases {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", withMagic ("VC1!") },
        { "lower-case magic", withMagic ("vc2!") },
        { "zero length field", blobWithText (validXml, 0) },
        { "negative length field", blobWithText (validXml, -5) },
        { "not XML", blobWithText ("this is not xml at all") },
        { "unclosed element", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\"/>") },
        { "text empty after the header", blobWithText (std::string ("\0<PARAMETERS/>", 14)) },
        { "truncated good blob", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "attribute named twice", blobWithText (R"(<PARAMETERS><PARAM id="damping" id="mix" value="0.9"/></PARAMETERS>)") },
        { "instruction inside an element", blobWithText (R"(<?xml version="1.0"?> <PARAMETERS>x<?p?>y<PARAM id="mix" value="0.9"/></PARAMETERS>)") },
        { "unclosed declaration", blobWithText (R"(<?xml version="1.0" <PARAMETERS><PARAM id="mix" value="0.9"/></PARAMETERS>)") },
        { "malformed UTF-8", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\"/><PARA\xe6\xe6\xe6M/></PARAMETERS>") },
        { "UTF-8 sequence cut by the end", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\"/></PARAMETERS>\xe6") },
        { "nested 30000 deep", blobWithText (nested (30000)) },
        { "nested 30000 deep, never closed", blobWithText (nested (30000).substr (0, 30000 * 3 + 40)) },
        { "an end tag swallowing an unclosed comment's start", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\"></y <!--z>" + nested (100) + "</PARAM></PARAMETERS>") },
        { "a stray quote in a tag hiding nesting", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\"><a\" b=\"" + nested (100) + "</PARAM></PARAMETERS>") },
        // The fuzzer's 14 bytes: text that ends inside a character reference, with no terminator.
        { "text ending inside a character reference", juce::MemoryBlock ("VC2!\x06\0\0\0<S>&#x", 14) },
        // The fuzzer's 40 bytes: an overlong "2" (C0 B2) in a tag name, which the parser read
        // as "2" and the writer then wrote back as the lone byte C0.
        { "overlong UTF-8 in a tag name", juce::MemoryBlock ("VC2!\x22\x3f\x3e\x20<S><\xc0\xb2 id=\"freeze\"value=\"5\"/></>", 40) },
        { "an overlong quote in a value", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\" x=\"\xc0\xa2\"/></PARAMETERS>") },
        { "a surrogate in UTF-8", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\"/>\xed\xa0\x80</PARAMETERS>") },
        { "a letter outside ASCII in a tag name", blobWithText ("<PARAMETERS><PARAM\xc3\xa9 id=\"mix\" value=\"0.9\"/></PARAMETERS>") },
        { "attributes without white space between", blobWithText ("<PARAMETERS><PARAM id=\"mix\"value=\"0.9\"/></PARAMETERS>") },
        { "a document type declaring an entity", blobWithText ("<!DOCTYPE P [<!ENTITY e \"<PARAM id='mix' value='0.9'/>\">]><PARAMETERS>&e;</PARAMETERS>") },
        { "an entity swallowing a quote", blobWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\" x=\"&bogus\" id=\"size\" y=\";\"/></PARAMETERS>") },
    };
    // References cut short or naming no character, in text and in a value, at the end of
    // the text and before more of it.
    for (const std::string reference : { "&#", "&#x", "&#123", "&#x7a", "&amp", "&#;", "&#x;", "&#0;", "&#xd800;", "&#x110000;", "&#1a;" })
    {
        // The value's quote is left open so that each reference can be placed in four ways: inside
        // the value or after the element, and with or without more text behind it. Eleven
        // references give 44 cases.
        const std::string element = "<PARAMETERS><PARAM id=\"mix\" value=\"0.9";
        cases.push_back ({ reference + " ending a value", blobWithText (element + reference) });
        cases.push_back ({ reference + " inside a value", blobWithText (element + reference + "\"/></PARAMETERS>") });
        cases.push_back ({ reference + " ending the text", blobWithText (element + "\"/>" + reference) });
        cases.push_back ({ reference + " inside the text", blobWithText (element + "\"/>" + reference + "<x/></PARAMETERS>") });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The processor is not reset between cases, so after a first failure the later ones may
        // fail merely because the values had already changed.
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (allValues (p), before);
    }
    // A null pointer must be refused even though the size claims 100 bytes.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (p), before);
}

TEST (State, WellFormedReferencesAreRead)
{
    VorraAudioProcessor p;
    // The references spell ordinary characters: 105 is "i" and hex 78 is "x", so the id reads
    // "mix", and 48 is "0", so the value reads 0.25. The extra note attribute must not get in the
    // way.
    const auto blob = blobWithText (R"(<PARAMETERS><PARAM id="m&#105;&#x78;" value="&#48;.25"/>)"
                                    R"(<PARAM id="size" value="0.5" note="&amp;&lt;&quot;&#233;"/></PARAMETERS>)");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (plainValue (p, ID::mix), 0.25f);
    // Size passes through its skewed range and back, which costs the last digits; mix above is
    // compared exactly.
    EXPECT_NEAR (plainValue (p, ID::size), 0.5f, 1e-6f);
}

TEST (State, LengthFieldLongerThanTheDataIsCutToTheData)
{
    VorraAudioProcessor p;
    const std::string xml = R"(<PARAMETERS><PARAM id="mix" value="0.25"/></PARAMETERS>)";
    // The field claims a million bytes while the text has fewer than a hundred. Trusting it would
    // read past the end of the block.
    auto blob = blobWithText (xml, 1'000'000);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (p, ID::mix), 0.25f);
}

TEST (State, PartialTreesResetMissingParametersAndClampValues)
{
    VorraAudioProcessor p;
    // Every parameter is moved first, so those missing from the tree are seen to return to their
    // defaults rather than keep their values.
    setNonDefaults (p);
    const std::string xml = R"(<PARAMETERS><PARAM id="size" value="0.8"/><PARAM id="mix" value="3.5"/>)"
                            R"(<PARAM id="unknown" value="0.3"/></PARAMETERS>)";
    auto blob = blobWithText (xml);
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (plainValue (p, ID::size), 0.8f);
    EXPECT_FLOAT_EQ (plainValue (p, ID::mix), 1.0f) << "clamped to the range";
    // These are the defaults that a fresh blob holds, 0.72 and 0.45.
    EXPECT_FLOAT_EQ (plainValue (p, ID::gravity), 0.72f);
    EXPECT_FLOAT_EQ (plainValue (p, ID::damping), 0.45f);
    for (auto* id : { ID::shimmer, ID::scatter, ID::chop, ID::drift, ID::freeze })
        EXPECT_FLOAT_EQ (plainValue (p, id), 0.0f) << id;

    // The loaded order is kept, the unknown child stays, the missing ones are appended.
    const auto saved = xmlOf (blobOf (p)).fromFirstOccurrenceOf ("<PARAMETERS>", true, false);
    // Size comes last in a fresh blob, so finding it first shows the loaded order. Its text is
    // 0.79999995 rather than 0.8 because of the skew, and only the leading digits are compared.
    EXPECT_TRUE (saved.startsWith (R"(<PARAMETERS><PARAM id="size" value="0.79999995)")) << saved;
    EXPECT_TRUE (saved.contains (R"(<PARAM id="unknown" value="0.3"/>)"));
}

TEST (State, AnotherRootTagIsAcceptedAndKept)
{
    VorraAudioProcessor p;
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?> <SOMETHING><PARAM id="chop" value="0.75"/></SOMETHING>)";
    auto blob = blobWithText (xml);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (p, ID::chop), 0.75f);
    // The root's name is carried into the next save, not replaced by the usual one.
    EXPECT_TRUE (xmlOf (blobOf (p)).contains ("<SOMETHING>"));
}

TEST (State, LoadingDoesNotTouchTheEngine)
{
    auto p = preparedProcessor (48000.0, 64);
    run (*p, impulse (4096), 64);
    // These are copies taken after audio has run, so the delay line can be compared with its
    // content from before the load.
    const auto line = p->engine.leftDelayLines[0];
    const auto phases = p->lfoPhases;

    VorraAudioProcessor other;
    // The loaded state differs from the current one, so parameters really change while the engine
    // must stay as it is.
    setNonDefaults (other);
    const auto blob = blobOf (other);
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (p->engine.leftDelayLines[0], line);
    EXPECT_EQ (p->lfoPhases, phases);
}

TEST (State, ValuesThatAreNotNumbersFallBackToTheDefault)
{
    auto p = preparedProcessor (48000.0, 256);
    setNonDefaults (*p);
    // Both spellings of not-a-number are covered, with a sign and in mixed case. The infinities
    // are kept apart from them, since they have a direction and can be clamped.
    const std::string xml = R"(<PARAMETERS><PARAM id="mix" value="nan"/><PARAM id="size" value="-NaN"/>)"
                            R"(<PARAM id="gravity" value="inf"/><PARAM id="drift" value="-inf"/></PARAMETERS>)";
    auto blob = blobWithText (xml);
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (plainValue (*p, ID::mix), 0.5f);
    EXPECT_NEAR (plainValue (*p, ID::size), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (plainValue (*p, ID::gravity), 1.0f) << "infinities clamp like any large value";
    EXPECT_FLOAT_EQ (plainValue (*p, ID::drift), 0.0f);

    // A value that is not a number would spread through the feedback paths, so the output is
    // checked as well as the parameters.
    const auto out = run (*p, impulse (4096), 256);
    for (float x : out.left)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (State, ExponentsPastAnyDoubleReadAsTheLimitTheyStandFor)
{
    // The framework's number reader overflows on exponents of ten digits or more; such
    // values must still read as the infinity or zero they stand for.
    struct Case { const char* name; const char* text; float mix; };
    // Leading zeros make an exponent long without making it large, so that row stays 0.5. In the
    // last row 0.25e1 alone is already 2.5, which clamps to 1.
    const Case cases[] = {
        { "long positive exponent", "0.5e12345678901234", 1.0f },
        { "long negative exponent", "0.5e-12345678901234", 0.0f },
        { "negative value, long exponent", "-7E+99999999999", 0.0f },
        { "leading zeros only", "0.5e0000000000000000000000", 0.5f },
        { "seven digits, read before too", "0.5e-1234567", 0.0f },
        { "a second number after the first", "0.25e1x1e99999999999", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each row keeps one row's result from standing in for the next.
        VorraAudioProcessor p;
        auto blob = blobWithText (std::string (R"(<PARAMETERS><PARAM id="mix" value=")") + c.text + R"("/></PARAMETERS>)");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (plainValue (p, ID::mix), c.mix);
    }
}

TEST (State, NestingIsRefusedOnlyFarBeyondWhatAStateHolds)
{
    // Comments, CDATA and a quoted ">" or "/>" inside a tag must not fool the count.
    const std::string decoys = R"(<!-- <a><b> --><![CDATA[<a><b>]]><y note="a > b" other='/>'>)";
    // The two depths sit on either side of the limit: 64 levels load and 65 do not.
    for (auto [depth, accepted] : { std::pair { 64, true }, std::pair { 65, false } })
    {
        SCOPED_TRACE (depth);
        VorraAudioProcessor p;
        // For 64 this asks for 63 levels: the root, the mix child and 61 <x>. The open <y> makes
        // the last one.
        auto text = nested (depth - 1); // the decoys add one level, <y>
        text.insert (text.find ("<x>"), decoys);
        // The search text includes the closing bracket, so it finds the end of the mix child and
        // not </PARAMETERS>. This closes <y> after all the <x> elements within it.
        text.insert (text.find ("</PARAM>"), "</y>");
        const auto blob = blobWithText (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // A refused load leaves the new processor at its default mix of 0.5.
        EXPECT_EQ (plainValue (p, ID::mix), accepted ? 0.9f : 0.5f);
    }
}
