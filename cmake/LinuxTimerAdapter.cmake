# The framework's timers (JUCE 7.0.5, Timer::TimerThread) are counted down on a thread
# of their own. Every firing of the editor's 16 ms level timer makes that thread wake
# three to five times: at the deadline, again for the millisecond its count was short,
# and once more when the message thread reports the callbacks done. On a virtual
# machine each wake costs tens of microseconds, and at 60 firings a second the timer
# thread cost more than the message thread it serves.
#
# The shared code compiles an adapted copy in which, on Linux, the countdown runs in
# the message thread's own event loop instead: a timerfd, registered with the loop
# like the display's connection, is armed for the first timer due; when it fires the
# due callbacks run right there, and arming it again clears the firing, so it is never
# read. A firing is then one wake of the message thread and nothing else. The queue,
# its lock, the countdowns in whole milliseconds and the order callbacks are called in
# are the framework's own; the thread object still exists but is never started.
# Plug-in hosts that run the loop themselves (VST3's run loop) are handed the timerfd
# with the loop's other handles.
#
# The timer is compiled through the module's unity file, so the shared code takes an
# adapted copy of that, which includes the adapted timer and otherwise the module's own
# files. Linux only; elsewhere nothing changes.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_linux_timers shared_target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()
    set(module_dir "${JUCE_MODULES_DIR}/juce_events")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/linux-timers")

    set(timer "${module_dir}/timers/juce_Timer.cpp")
    file(READ "${timer}" source)
    # Registered with the event loop on the message thread, where the thread was started.
    vorra_replace_framework_snippet_with_file(source "${timer}" [=[
    void handleAsyncUpdate() override
    {
        startThread (Priority::high);
    }
]=] linux-timers/timer-thread-on-the-event-loop.inc)
    vorra_replace_framework_snippet_with_file(source "${timer}" [=[
        cancelPendingUpdate();
        signalThreadShouldExit();
        callbackArrived.signal();
        stopThread (4000);
]=] linux-timers/timer-thread-shutdown.inc)
    vorra_report_adaptation("timers on the Linux event loop" "${timer}")
    vorra_write_adapted_source("${out_dir}/juce_Timer.cpp" "#include <sys/timerfd.h>\n${source}" "${timer}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}" timers/juce_Timer.cpp)
endfunction()
