# The framework's Linux window (JUCE 7.0.5, LinuxComponentPeer) runs a timer at the
# display's refresh rate (100 Hz where the display reports none, as under Xvfb) for as
# long as it exists. Each firing wakes the message thread to hand out vblank callbacks
# and paint what was asked for, even when nothing was, so an editor at rest never lets
# the application sleep. The shared code compiles an adapted copy of the window in
# which that timer runs at that rate only while it has work: a repaint request starts
# it, and it keeps going while regions wait to be painted, a paint is still in flight
# or a vblank listener is registered. Then it sleeps, but for one late firing that
# releases the back buffer once it has gone unused for 3 s, as the window always did.
# A vblank attachment asks its window for an (empty) repaint when it registers, which
# starts the timer for it. What is drawn, and when, is unchanged.
#
# The desktop's scale for plug-ins. The window system reads the desktop's scale (the
# XSETTINGS scaling factor, the desktop's scale setting, the screen's DPI) in every
# build, but a plug-in build dropped it and kept its displays at scale 1, leaving the
# scale to the host; many Linux hosts pass none, so the editor opened at half the size
# of its host's own controls on a scale-2 desktop. The displays of a plug-in still
# report scale 1 (a host's scale is applied to the editor and must not be multiplied
# by the display's), and the desktop's scale is kept for the plug-in wrappers, which
# draw the editor at it until the host passes a scale (cmake/Lv2ClientAdapter.cmake,
# cmake/Vst3WrapperAdapter.cmake; declared in adaptations/desktop-scale/desktop-scale.h).
#
# The window, the attachment and the window system are compiled through the module's
# unity file, so the shared code takes an adapted copy of that, which includes the
# adapted files and otherwise the module's own files, instead of the original. Linux
# only; elsewhere nothing changes.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_linux_window shared_target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()
    set(module_dir "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/linux-window")

    set(window "${module_dir}/native/juce_linux_Windowing.cpp")
    file(READ "${window}" source)
    # Every repaint request wakes the timer, and an empty one only that.
    vorra_replace_framework_snippet_with_file(source "${window}" [=[
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]=] linux-window/repaint-wakes-the-timer.inc)
    vorra_replace_framework_snippet_with_file(source "${window}" [=[
        void repaint (Rectangle<int> area)
]=] linux-window/paint-waiting-and-image-release.inc)
    vorra_replace_framework_snippet_with_file(source "${window}" [=[
            repainter->dispatchDeferredRepaints();
    }
]=] linux-window/timer-sleeps-when-idle.inc)
    # The display's rate is kept for the next start; a running timer follows it at once.
    vorra_replace_framework_snippet_with_file(source "${window}" [=[
            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
        }
    }
]=] linux-window/display-rate-kept-for-waking.inc)
    vorra_replace_framework_snippet_with_file(source "${window}" [=[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
]=] linux-window/vblank-frequency-member.inc)
    vorra_report_adaptation("Linux window's frame timer sleeps when idle" "${window}")
    vorra_write_adapted_source("${out_dir}/juce_linux_Windowing.cpp" "${source}" "${window}")

    set(attachment "${module_dir}/windows/juce_VBlankAttachement.cpp")
    file(READ "${attachment}" source)
    vorra_replace_framework_snippet_with_file(source "${attachment}" [=[
            peer->addVBlankListener (this);
]=] linux-window/attachment-wakes-the-timer.inc)
    vorra_report_adaptation("a vblank attachment wakes the frame timer" "${attachment}")
    vorra_write_adapted_source("${out_dir}/juce_VBlankAttachement.cpp" "${source}" "${attachment}")

    set(window_system "${module_dir}/native/x11/juce_linux_XWindowSystem.cpp")
    file(READ "${window_system}" source)
    vorra_replace_framework_snippet_with_file(source "${window_system}" [=[
//=============================== X11 - Displays ===============================
namespace DisplayHelpers
]=] desktop-scale/desktop-scale-for-plugins.inc)
    vorra_replace_framework_snippet(source "${window_system}" [=[
    Array<Displays::Display> displays;
    auto workAreaHints = XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WORKAREA");
]=] [=[
    Array<Displays::Display> displays;
    auto workAreaHints = XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WORKAREA");
    desktopScaleForPlugins = 1.0;
]=])
    vorra_replace_framework_snippet_with_file(source "${window_system}" [=[
                                        auto scale = DisplayHelpers::getDisplayScale (output->name, d.dpi);
                                        scale = (scale <= 0.1 || ! JUCEApplicationBase::isStandaloneApp()) ? 1.0 : scale;
]=] desktop-scale/display-scale-kept.inc)
    vorra_report_adaptation("the desktop's scale kept for plug-ins" "${window_system}")
    vorra_write_adapted_source("${out_dir}/juce_linux_XWindowSystem.cpp" "${source}" "${window_system}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}"
                                 native/juce_linux_Windowing.cpp windows/juce_VBlankAttachement.cpp
                                 native/x11/juce_linux_XWindowSystem.cpp)
endfunction()
