# The framework's LV2 wrapper (JUCE 7.0.5) leaves activate() and deactivate() empty:
# the processor is prepared once, at instantiation, and keeps its delay lines when a
# host switches the plug-in off and on, so the old tail plays again over silence.
# The VST3 wrapper releases and prepares on setActive; this gives the LV2 build the
# same behaviour. The LV2 target compiles a copy of the wrapper in which deactivate
# releases the processor and activate prepares it again with the sample rate and
# maximum block size the host gave at instantiation (the wrapper keeps both in the
# processor). Nothing else of the wrapper changes; if a JUCE update moves these two
# lines, configuring fails here instead of silently losing the fix.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_lv2_activation plugin_target)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(wrapper "${client_dir}/LV2/juce_LV2_Client.cpp")
    file(READ "${wrapper}" source)

    foreach(call activate deactivate)
        vorra_replace_framework_snippet_with_file(source "${wrapper}" "    void ${call}() {}\n" lv2-activation/${call}.inc)
    endforeach()
    vorra_report_adaptation("LV2 activation" "${wrapper}")

    set(adapted "${CMAKE_CURRENT_BINARY_DIR}/lv2/juce_LV2_Client_activating.cpp")
    vorra_write_adapted_source("${adapted}" "${source}" "${wrapper}")

    # Every format target compiles the module's LV2 entry file (it is empty outside the
    # LV2 build); the LV2 target takes the adapted wrapper in its place.
    set_source_files_properties("${client_dir}/juce_audio_plugin_client_LV2.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${plugin_target}_LV2 PRIVATE "${adapted}")
endfunction()
