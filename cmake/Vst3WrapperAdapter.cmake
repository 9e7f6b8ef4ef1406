# The framework's VST3 wrapper (JUCE 7.0.5), compiled as an adapted copy into the VST3
# target in place of the module's VST3 entry file:
# - it includes the adapted plug-in message thread (cmake/PluginMessageThreadAdapter.cmake),
#   which sleeps until there is something to do instead of waking every millisecond in
#   a host that has no run loop to offer; that header brings the event loop's internal
#   interface itself, so the wrapper's own include of it goes;
# - it publishes a program list only for a processor with more than one program, as it
#   does the program-change parameter. The wrapper published "Factory Presets" for any
#   program at all, so the processor's one unnamed program showed as an entry with no
#   name, which the reference validator's program scan reports as an error;
# - on Linux, it draws the editor at the desktop's scale until the host passes one
#   (cmake/LinuxWindowAdapter.cmake): the framework drew it at 1 there, however large
#   the desktop's scale, in every host that passes none. A scale the host passes, before
#   or after the editor is attached, wins, as it did;
# - each block sets the processor's offline mode and the editor's playing flag only when
#   they change: setting either is an atomic exchange, a full barrier, which at small
#   blocks cost a resting instance about what its effect does.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PluginMessageThreadAdapter.cmake)

function(vorra_adapt_vst3_wrapper plugin_target)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(wrapper "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    file(READ "${wrapper}" source)

    vorra_adapted_plugin_message_thread(message_thread)
    vorra_replace_framework_snippet(source "${wrapper}"
        "#include \"../utility/juce_LinuxMessageThread.h\"\n"
        "#include \"${message_thread}\"\n#include \"${VORRA_ADAPTATIONS_DIR}/desktop-scale/desktop-scale.h\"\n")
    vorra_replace_framework_snippet_with_file(source "${wrapper}" [=[
            applyScaleFactor (StoredScaleFactor{}.withInternal (owner->lastScaleFactorReceived));
]=] vst3-wrapper/editor-scale-from-the-desktop.inc)
    vorra_replace_framework_snippet(source "${wrapper}"
        " #include \"juce_events/native/juce_linux_EventLoopInternal.h\"\n"
        " // the event loop's internal interface comes with the adapted message thread\n")
    vorra_replace_framework_snippet_with_file(source "${wrapper}" [=[
    Steinberg::int32 PLUGIN_API getProgramListCount() override
    {
        if (audioProcessor->getNumPrograms() > 0)
            return 1;

        return 0;
    }
]=] vst3-wrapper/no-program-list-for-one-program.inc)
    vorra_replace_framework_snippet(source "${wrapper}"
        "            pluginInstance->setNonRealtime (data.processMode == Vst::kOffline);\n"
        "            if (pluginInstance->isNonRealtime() != (data.processMode == Vst::kOffline))\n                pluginInstance->setNonRealtime (data.processMode == Vst::kOffline);\n")
    vorra_replace_framework_snippet(source "${wrapper}"
        "                juceVST3EditController->vst3IsPlaying = (processContext.state & Vst::ProcessContext::kPlaying) != 0;\n"
        "                if (juceVST3EditController->vst3IsPlaying != ((processContext.state & Vst::ProcessContext::kPlaying) != 0))\n                    juceVST3EditController->vst3IsPlaying = (processContext.state & Vst::ProcessContext::kPlaying) != 0;\n")
    vorra_replace_framework_snippet(source "${wrapper}"
        "                juceVST3EditController->vst3IsPlaying = false;\n"
        "                if (juceVST3EditController->vst3IsPlaying)\n                    juceVST3EditController->vst3IsPlaying = false;\n")
    vorra_report_adaptation("VST3 wrapper: message thread at rest, no program list for one program, the desktop's scale, the offline mode and playing flag set on change" "${wrapper}")

    set(adapted "${CMAKE_CURRENT_BINARY_DIR}/vst3/juce_VST3_Wrapper.cpp")
    vorra_write_adapted_source("${adapted}" "${source}" "${wrapper}")
    # The wrapper's other includes are relative to its own folder.
    set_source_files_properties("${adapted}" PROPERTIES INCLUDE_DIRECTORIES "${client_dir}/VST3")
    set_source_files_properties("${client_dir}/juce_audio_plugin_client_VST3.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${plugin_target}_VST3 PRIVATE "${adapted}")
endfunction()
