// The state blob's guards: everything a state file or a host's saved session must pass
// before the framework's XML parser and the parameter state see it.
#include "StateBlob.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

namespace vorra::plugins::kelm
{
namespace
{
/** XML that names an attribute twice is not well-formed, though the framework's
    parser takes it: the tree would then keep one id while a parameter bound to the
    other, and the next save would lose that parameter's value. */
bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    std::set<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! names.insert (element.getAttributeName (i)).second)
            return true;

    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;
    return false;
}

/** The framework's parser never gets past a processing instruction that follows
    text inside an element (it rolls back to the instruction and loops for ever), so
    a document may hold one only where the writer puts one: the declaration at the
    very start. */
bool hasInstructionAfterTheDeclaration (const juce::String& document)
{
    const auto body = document.trimStart();
    const auto from = body.startsWith ("<?") ? body.indexOf ("?>") : 0;
    return from >= 0 && body.indexOf (from, "<?") >= 0;
}

/** The framework's parser descends one call per nested element, so a document nested
    some tens of thousands deep (a few hundred kilobytes) overflows the stack of the
    thread that loads it. A saved state nests two deep; anything past this limit is
    damaged or hostile and is refused before the parser sees it. */
constexpr int deepestNesting = 64;

/** A byte that may stand in a name here. Only ASCII: the parser reads names as decoded
    characters and ends them at a character that is no letter or digit, which a byte
    view cannot tell apart, and a state's names are all ASCII. */
bool isNameByte (char c)
{
    const auto u = static_cast<unsigned char> (c);
    return u < 0x80 && (std::isalnum (u) != 0 || c == '_' || c == '-' || c == ':' || c == '.');
}

/** True when the document must be refused before the parser sees it: an element lies
    deeper than the limit, or the markup is malformed (it could then be read differently
    here and by the parser, and the count would not be trusted). Start tags are read the
    way the parser reads them: a name, then attributes each written name="value" or
    name='value' after white space, as XML requires, then ">" or "/>"; an end tag runs
    to the next ">". Comments and CDATA sections do not nest, and one left open is
    refused. A document type declaration is refused outright: its entities would be
    expanded into elements and text that this reading never saw, and no state has one. */
bool isMalformedOrDeeperThan (const char* text, size_t length, int limit)
{
    const std::string_view doc (text, length);
    auto at = [&doc] (size_t i) { return i < doc.size() ? doc[i] : '\0'; };
    auto skipSpace = [&] (size_t i)
    {
        while (i < doc.size() && std::isspace (static_cast<unsigned char> (doc[i])) != 0)
            ++i;
        return i;
    };
    auto skipName = [&] (size_t i)
    {
        while (i < doc.size() && isNameByte (doc[i]))
            ++i;
        return i;
    };
    // Where a comment, a CDATA section or an end tag stops; npos when it never does, and
    // the document is then refused (the parser might read on where this would stop).
    auto skipPast = [&doc] (size_t from, std::string_view end)
    {
        const auto found = doc.find (end, from);
        return found == std::string_view::npos ? found : found + end.size();
    };

    int depth = 0;
    for (size_t i = doc.find ('<'); i < doc.size(); i = doc.find ('<', i))
    {
        const auto rest = doc.substr (i);
        if (rest.rfind ("<!--", 0) == 0)
            i = skipPast (i + 4, "-->");
        else if (rest.rfind ("<![CDATA[", 0) == 0)
            i = skipPast (i + 9, "]]>");
        else if (rest.rfind ("</", 0) == 0)
            --depth, i = skipPast (i + 2, ">"); // the parser takes all up to the next ">" as the end tag
        else if (rest.rfind ("<!", 0) == 0)
            return true;
        else if (rest.rfind ("<?", 0) == 0)
            i += 2;
        else
        {
            size_t j = skipSpace (i + 1);
            if (skipName (j) == j)
                return true;
            j = skipName (j);
            for (;;)
            {
                const size_t afterValue = j;
                j = skipSpace (j);
                if (at (j) == '/' && at (j + 1) == '>')
                {
                    j += 2;
                    break;
                }
                if (at (j) == '>')
                {
                    if (++depth > limit)
                        return true;
                    ++j;
                    break;
                }
                const size_t name = j;
                j = skipSpace (skipName (j));
                if (name == afterValue || j == name || at (j) != '=')
                    return true;
                j = skipSpace (j + 1);
                const char quote = at (j);
                if (quote != '"' && quote != '\'')
                    return true;
                const auto close = doc.find (quote, j + 1);
                if (close == std::string_view::npos)
                    return true;
                j = close + 1;
            }
            i = j;
        }
        if (i == std::string_view::npos)
            return true;
    }
    return false;
}

/** The framework's number reader gathers an exponent's digits in an int, which
    overflows from the tenth digit on. No double reaches an exponent of a million, so a
    run of more significant digits after an "e" is cut to 999999: the value still
    reads as the infinity or zero it stands for (and clamps like any large value), and
    every text the reader could already read reads as before. Only a number with a
    million digits of its own before the "e" could tell the difference. */
juce::String withExponentsTheReaderHolds (const juce::String& text)
{
    constexpr size_t longestExponent = 6;
    auto utf8 = text.toStdString();
    bool cut = false;
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] != 'e' && utf8[i] != 'E')
            continue;
        auto first = i + 1;
        if (first < utf8.size() && (utf8[first] == '+' || utf8[first] == '-'))
            ++first;
        auto significant = first;
        while (significant < utf8.size() && utf8[significant] == '0')
            ++significant;
        auto end = significant;
        while (end < utf8.size() && std::isdigit (static_cast<unsigned char> (utf8[end])))
            ++end;
        if (end - significant > longestExponent)
        {
            utf8.replace (first, end - first, std::string (longestExponent, '9'));
            cut = true;
        }
    }
    return cut ? juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())) : text;
}

/** Readies each "value" for the parameter state's reading. A "value" of "nan" reads as
    NaN, which no range can clamp: the parameter would carry it into the engine and
    silence it for good. Such a value counts as absent, so the parameter falls back to
    its default like any other missing value. */
void keepOnlyValuesThatReadAsNumbers (juce::ValueTree& tree)
{
    static const juce::Identifier value ("value");
    for (auto child : tree)
    {
        if (! child.hasProperty (value))
            continue;
        if (child[value].isString())
        {
            const auto text = child[value].toString();
            if (const auto readable = withExponentsTheReaderHolds (text); readable != text)
                child.setProperty (value, readable, nullptr);
        }
        if (std::isnan (static_cast<double> (child[value])))
            child.removeProperty (value, nullptr);
    }
}
} // namespace

/** Unwraps the XML of a state blob: the framework's own checks (size, magic, a
    positive length cut to the data, text ending at the first zero byte), plus ours, as
    a state file is outside input: the markup must read the same here as in the parser
    and must not nest deeper than a state ever does. The parser itself refuses text that
    is not well-formed UTF-8 (an overlong sequence such as C0 B2 would be read as a
    character its bytes do not show, and written back cut short) and malformed
    character references. */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = static_cast<size_t> (std::min (sizeInBytes - 8, length));
    const auto textBytes = static_cast<int> (strnlen (text, available));
    if (! juce::CharPointer_UTF8::isValidString (text, textBytes)
        || isMalformedOrDeeperThan (text, static_cast<size_t> (textBytes), deepestNesting))
        return {};

    const auto document = juce::String::fromUTF8 (text, textBytes);
    if (hasInstructionAfterTheDeclaration (document))
        return {};

    auto xml = juce::parseXML (document);
    if (xml == nullptr || hasRepeatedAttribute (*xml))
        return {};
    return xml;
}

juce::ValueTree readStateBlob (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return {};
    auto tree = juce::ValueTree::fromXml (*xml);
    keepOnlyValuesThatReadAsNumbers (tree);
    return tree;
}
} // namespace vorra::plugins::kelm
