# The framework's parameter state (JUCE 7.0.5, AudioProcessorValueTreeState) copies the
# parameters' values into its tree from a timer that never stops: at rest it fires
# every 500 ms, in every instance, so a plug-in that is merely loaded in a host wakes
# twice a second per instance (each wake several system calls, tens of microseconds on
# a virtual machine).
#
# The shared code compiles an adapted copy in which the timer stops at the first look
# that finds nothing to copy, and a parameter change made on the message thread (a
# knob, a state being loaded, a host's control on that thread) starts it again.
# Changes made on another thread (a host's automation applied on the audio thread)
# start nothing there, since starting a timer takes locks: they reach the tree with
# the next change on the message thread, or when the state is copied (copyState, which
# getStateInformation uses, flushes first). Nothing in the product listens to the tree
# itself; the parameters, their listeners and attachments are untouched.
#
# The parameter state is compiled through the module's unity file, so the shared code
# takes an adapted copy of that, which includes the adapted file and otherwise the
# module's own files.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_parameter_state shared_target)
    set(module_dir "${JUCE_MODULES_DIR}/juce_audio_processors")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/parameter-state")

    set(file "${module_dir}/utilities/juce_AudioProcessorValueTreeState.cpp")
    file(READ "${file}" source)
    vorra_replace_framework_snippet_with_file(source "${file}" [=[
void AudioProcessorValueTreeState::timerCallback()
{
    auto anythingUpdated = flushParameterValuesToValueTree();

    startTimer (anythingUpdated ? 1000 / 50
                                : jlimit (50, 500, getTimerInterval() + 20));
}
]=] parameter-state/flush-timer-rests.inc)
    vorra_replace_framework_snippet_with_file(source "${file}" [=[
        listenersNeedCalling = false;
        needsUpdate = true;
    }
]=] parameter-state/adapter-reports-changes.inc)
    vorra_replace_framework_snippet_with_file(source "${file}" [=[
    adapterTable.emplace (param.paramID, std::make_unique<ParameterAdapter> (param));
]=] parameter-state/changes-wake-the-timer.inc)
    vorra_report_adaptation("the parameter state's flush timer rests" "${file}")
    vorra_write_adapted_source("${out_dir}/juce_AudioProcessorValueTreeState.cpp" "${source}" "${file}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}" utilities/juce_AudioProcessorValueTreeState.cpp)
endfunction()
