# The framework's settings file (JUCE 7.0.5, PropertiesFile) has a binary form beside
# XML, chosen by the file's first four bytes ("PROP"). Its reader takes each key and
# value as the bytes up to a zero, unchecked, so a damaged file puts malformed UTF-8
# into strings, and copying such a string (the first save does) writes past the end
# of its new buffer. The shared code compiles an adapted copy in which a file holding
# a key or value that is not well-formed UTF-8 reads as no settings at all, as damaged
# XML does. Needs the XML parser's adaptation (XmlParserAdapter.cmake) for the check.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_settings_reader shared_target)
    set(module_dir "${JUCE_MODULES_DIR}/juce_data_structures")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/settings-reader")

    set(reader "${module_dir}/app_properties/juce_PropertiesFile.cpp")
    file(READ "${reader}" source)
    vorra_replace_framework_snippet_with_file(source "${reader}" [=[
bool PropertiesFile::loadAsBinary (InputStream& input)
{
]=] settings-reader/utf8-check-declared.inc)
    vorra_replace_framework_snippet_with_file(source "${reader}" [=[
        auto key = in.readString();
        auto value = in.readString();
        jassert (key.isNotEmpty());
]=] settings-reader/refuse-malformed-keys.inc)
    vorra_report_adaptation("settings file's binary form checked" "${reader}")
    vorra_write_adapted_source("${out_dir}/juce_PropertiesFile.cpp" "${source}" "${reader}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}" app_properties/juce_PropertiesFile.cpp)
endfunction()
