# Helpers for compiling an adapted copy of a framework source file: the framework's own
# text with a few exact snippets replaced. A snippet that is not there stops the
# configuration, so a JUCE update that moves one cannot silently drop the change.

# Replaces the snippet FROM with TO in the text held by TEXT_VAR (read from FILE).
function(vorra_replace_framework_snippet text_var file from to)
    string(FIND "${${text_var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file} no longer holds \"${from}\": check what this build changes there")
    endif()
    string(REPLACE "${from}" "${to}" text "${${text_var}}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes TEXT to ADAPTED (touched only when it changes, so nothing rebuilds needlessly)
# and configures again whenever ORIGINAL changes.
function(vorra_write_adapted_source adapted text original)
    file(WRITE "${adapted}.new" "${text}")
    configure_file("${adapted}.new" "${adapted}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
endfunction()
