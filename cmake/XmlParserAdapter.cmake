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
    vorra_replace_framework_snippet_with_file(source "${parser}" [=[
std::unique_ptr<XmlElement> XmlDocument::parseDocumentElement (String::CharPointerType textToParse,
]=] xml-parser/utf8-check.inc)
    vorra_replace_framework_snippet_with_file(source "${parser}" [=[
    if (textToParse.isEmpty())
    {
        lastError = "not enough input";
    }
]=] xml-parser/refuse-malformed-utf8.inc)
    # The first look at a file's outer element reads it whole as well: a prefix could end
    # inside a multi-byte character.
    vorra_replace_framework_snippet(source "${parser}"
        "data.writeFromInputStream (*in, onlyReadOuterDocumentElement ? 8192 : -1);"
        "data.writeFromInputStream (*in, -1);")
    # Character references and entities are read whole or refused.
    vorra_replace_framework_snippet_with_file(source "${parser}" [=[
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
]=] xml-parser/references-read-whole.inc)
    # A processing instruction inside text is stepped over, as it is between elements.
    # The reader used to stop the text at it, skip it as white space, roll back to the
    # text's start and read the same text again, for ever.
    vorra_replace_framework_snippet_with_file(source "${parser}" [=[
                        input += closeComment + 3;
                        continue;
                    }

                    break;
]=] xml-parser/instruction-inside-text.inc)
    # An entity that no declaration names makes the document malformed, as XML has it.
    vorra_replace_framework_snippet(source "${parser}"
        "setLastError (\"unknown entity\", true);"
        "setLastError (\"unknown entity\", false);")
    vorra_report_adaptation("XML parser refuses damaged text" "${parser}")
    vorra_write_adapted_source("${out_dir}/juce_XmlDocument.cpp" "${source}" "${parser}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}" xml/juce_XmlDocument.cpp)
endfunction()
