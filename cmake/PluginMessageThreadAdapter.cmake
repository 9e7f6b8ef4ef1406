# The framework's plug-in message thread (JUCE 7.0.5, juce_LinuxMessageThread.h) serves
# the plug-in's messages, timers and windows wherever the host does not run the
# framework's event loop itself: every LV2 host, and every VST3 host without a run loop.
# With no message pending it slept 1 ms and looked again, a thousand wake-ups a second
# for as long as the plug-in was loaded, editor or not.
#
# The adapted copy waits in poll() on the descriptors registered with the event loop
# (posted messages, the display's connection, the timers' timerfd) and on an eventfd
# of its own, written when that set of descriptors changes and when the thread is asked
# to stop. What it dispatches, and in which order, is the framework's own loop. Both
# plug-in wrappers (cmake/Lv2ClientAdapter.cmake, cmake/Vst3WrapperAdapter.cmake)
# include the adapted header instead of the original. Linux only; the header is empty
# elsewhere.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

# Sets OUT_VAR to the adapted header's path, writing it at the first call of a
# configuration (both wrappers ask for it).
function(vorra_adapted_plugin_message_thread out_var)
    set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h")
    set(adapted "${CMAKE_BINARY_DIR}/plugin-message-thread/juce_LinuxMessageThread.h")
    set(${out_var} "${adapted}" PARENT_SCOPE)
    get_property(written GLOBAL PROPERTY VORRA_PLUGIN_MESSAGE_THREAD_WRITTEN)
    if(written)
        return()
    endif()
    set_property(GLOBAL PROPERTY VORRA_PLUGIN_MESSAGE_THREAD_WRITTEN TRUE)
    file(READ "${original}" source)
    vorra_replace_framework_snippet_with_file(source "${original}" [=[
#if JUCE_LINUX || JUCE_BSD

namespace juce
{

// Implemented in juce_linux_Messaging.cpp
]=] plugin-message-thread/includes.inc)
    vorra_replace_framework_snippet_with_file(source "${original}" [=[
class MessageThread : public Thread
{
public:
    MessageThread() : Thread ("JUCE Plugin Message Thread")
    {
        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }
]=] plugin-message-thread/class-listens-to-the-event-loop.inc)
    vorra_replace_framework_snippet_with_file(source "${original}" [=[
    void stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }
]=] plugin-message-thread/stop-wakes-the-thread.inc)
    vorra_replace_framework_snippet_with_file(source "${original}" [=[
        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }
]=] plugin-message-thread/run-waits-on-the-event-loop.inc)
    vorra_replace_framework_snippet_with_file(source "${original}" [=[
private:
    WaitableEvent threadInitialised;
]=] plugin-message-thread/waiting-members.inc)
    vorra_report_adaptation("the plug-in message thread waits on the event loop" "${original}")
    vorra_write_adapted_source("${adapted}" "${source}" "${original}")
endfunction()
