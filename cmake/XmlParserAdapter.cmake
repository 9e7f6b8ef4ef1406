# The framework's XML parser (JUCE 7.0.5, XmlDocument) reads every state a host, a
# state file or a preset hands over, and the application's settings file, which the
# framework parses itself at start-up. Damaged text could make it read past the end of
# its input or read the text differently from the guards in front of it:
# - a character reference cut short ("&#x" at the end of the text) made it step over
#   the terminating zero and read on past the end;
# - a reference or an entity without its ';' let it swallow what followed (a quote, a
#   tag) as part of the reference;
# - an overlong or otherwise malformed UTF-8 sequence is decoded to a character its
#   bytes do not show (C0 BC is read as "<"), and a lead byte before the end makes it
#   step over the terminator;
# - a processing instruction inside an element's text made it loop for ever.
# The shared code compiles an adapted copy of the parser that refuses such text as
# malformed, so every road into it is covered: the state blob, presets and the
# settings file. Well-formed XML, and everything the framework's writer produces,
# parses as before. The settings file is read whole for the first look at its outer
# element too, so no multi-byte character is cut at a buffer's end.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_xml_parser shared_target)
    set(module_dir "${JUCE_MODULES_DIR}/juce_core")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/xml-parser")

    set(parser "${module_dir}/xml/juce_XmlDocument.cpp")
    file(READ "${parser}" source)

    # Refuse text that is not well-formed UTF-8 before reading any of it.
    vorra_replace_framework_snippet(source "${parser}" [=[
std::unique_ptr<XmlElement> XmlDocument::parseDocumentElement (String::CharPointerType textToParse,
]=] [=[
// Well-formed UTF-8 up to the terminating zero: no stray continuation byte, no sequence
// cut short, no overlong form, no surrogate and nothing past U+10FFFF. (The adapted
// settings file reader uses it too.)
bool isWellFormedUtf8 (CharPointer_UTF8 text) noexcept;
bool isWellFormedUtf8 (CharPointer_UTF8 text) noexcept
{
    auto* s = reinterpret_cast<const uint8*> (text.getAddress());

    while (*s != 0)
    {
        const auto lead = *s++;

        if (lead < 0x80)
            continue;

        int extra;
        uint32 c, smallest;

        if ((lead & 0xe0) == 0xc0)      { extra = 1; c = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; c = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; c = lead & 0x07u; smallest = 0x10000; }
        else                            return false;

        for (; extra > 0; --extra, ++s)
        {
            if ((*s & 0xc0) != 0x80) // the terminator included
                return false;

            c = (c << 6) | (*s & 0x3fu);
        }

        if (c < smallest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
    }

    return true;
}

std::unique_ptr<XmlElement> XmlDocument::parseDocumentElement (String::CharPointerType textToParse,
]=])
    vorra_replace_framework_snippet(source "${parser}" [=[
    if (textToParse.isEmpty())
    {
        lastError = "not enough input";
    }
]=] [=[
    if (textToParse.isEmpty())
    {
        lastError = "not enough input";
    }
    else if (! isWellFormedUtf8 (textToParse))
    {
        lastError = "malformed UTF-8";
    }
]=])
    # The first look at a file's outer element reads it whole as well: a prefix could end
    # inside a multi-byte character.
    vorra_replace_framework_snippet(source "${parser}"
        "data.writeFromInputStream (*in, onlyReadOuterDocumentElement ? 8192 : -1);"
        "data.writeFromInputStream (*in, -1);")
    # Character references and entities are read whole or refused.
    vorra_replace_framework_snippet(source "${parser}" [=[
    else if (*input == '#')
    {
        int64_t charCode = 0;
        ++input;

        if (*input == 'x' || *input == 'X')
        {
            ++input;
            int numChars = 0;

            while (input[0] != ';')
            {
                auto hexValue = CharacterFunctions::getHexDigitValue (input[0]);

                if (hexValue < 0 || ++numChars > 8)
                {
                    setLastError ("illegal escape sequence", true);
                    break;
                }

                charCode = (charCode << 4) | hexValue;
                ++input;
            }

            ++input;
        }
        else if (input[0] >= '0' && input[0] <= '9')
        {
            int numChars = 0;

            for (;;)
            {
                const auto firstChar = input[0];

                if (firstChar == 0)
                {
                    setLastError ("unexpected end of input", true);
                    return;
                }

                if (firstChar == ';')
                    break;

                if (++numChars > 12)
                {
                    setLastError ("illegal escape sequence", true);
                    break;
                }

                charCode = charCode * 10 + ((int) firstChar - '0');
                ++input;
            }

            ++input;
        }
        else
        {
            setLastError ("illegal escape sequence", true);
            result += '&';
            return;
        }

        result << (juce_wchar) charCode;
    }
    else
    {
        auto entityNameStart = input;
        auto closingSemiColon = input.indexOf ((juce_wchar) ';');

        if (closingSemiColon < 0)
        {
            outOfData = true;
            result += '&';
        }
        else
        {
            input += closingSemiColon + 1;
            result += expandExternalEntity (String (entityNameStart, (size_t) closingSemiColon));
        }
    }
]=] [=[
    else if (*input == '#')
    {
        // A character reference is taken whole or not at all: at least one digit of its
        // base, then ';', naming a character that UTF-8 can hold. The reader used to step
        // over whatever stopped the digits, the end of the text included. Left here, the
        // reading goes on from the '#', and the error refuses the document.
        const bool hex = (input[1] == 'x' || input[1] == 'X');
        auto digit = input + (hex ? 2 : 1);
        int64_t charCode = 0;
        int numDigits = 0;

        for (; numDigits < 8; ++digit, ++numDigits)
        {
            const auto c = *digit;
            const auto value = hex ? CharacterFunctions::getHexDigitValue (c)
                                   : ((c >= '0' && c <= '9') ? (int) (c - '0') : -1);

            if (value < 0)
                break;

            charCode = charCode * (hex ? 16 : 10) + value;
        }

        if (numDigits == 0 || *digit != ';' || charCode == 0 || charCode > 0x10ffff
             || (charCode >= 0xd800 && charCode <= 0xdfff))
        {
            setLastError ("illegal escape sequence", false);
            result += '&';
            return;
        }

        input = digit + 1;
        result << (juce_wchar) charCode;
    }
    else
    {
        // An entity is a name then ';'. The reader used to take everything up to the next
        // ';' anywhere further on, quotes and tags included, as the name.
        auto entityNameStart = input;
        auto entityNameEnd = XmlIdentifierChars::findEndOfToken (input);

        if (entityNameEnd == entityNameStart || *entityNameEnd != ';')
        {
            setLastError ("illegal escape sequence", false);
            result += '&';
            return;
        }

        input = entityNameEnd + 1;
        result += expandExternalEntity (String (entityNameStart, entityNameEnd));
    }
]=])
    # A processing instruction inside text is stepped over, as it is between elements.
    # The reader used to stop the text at it, skip it as white space, roll back to the
    # text's start and read the same text again, for ever.
    vorra_replace_framework_snippet(source "${parser}" [=[
                        input += closeComment + 3;
                        continue;
                    }

                    break;
]=] [=[
                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        input += 2;
                        auto closeInstruction = input.indexOf (CharPointer_ASCII ("?>"));

                        if (closeInstruction < 0)
                        {
                            setLastError ("unterminated processing instruction", false);
                            outOfData = true;
                            return;
                        }

                        input += closeInstruction + 2;
                        continue;
                    }

                    break;
]=])
    # An entity that no declaration names makes the document malformed, as XML has it.
    vorra_replace_framework_snippet(source "${parser}"
        "setLastError (\"unknown entity\", true);"
        "setLastError (\"unknown entity\", false);")
    vorra_write_adapted_source("${out_dir}/juce_XmlDocument.cpp" "${source}" "${parser}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}" xml/juce_XmlDocument.cpp)
endfunction()
