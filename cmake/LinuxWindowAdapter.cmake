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
# The window and the attachment are compiled through the module's unity file, so the
# shared code takes an adapted copy of that, which includes the two adapted files and
# otherwise the module's own files, instead of the original. Linux only; elsewhere
# nothing changes.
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
    vorra_replace_framework_snippet(source "${window}" [=[
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]=] [=[
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        wakeVBlankTimer();
    }
]=])
    vorra_replace_framework_snippet(source "${window}" [=[
        void repaint (Rectangle<int> area)
]=] [=[
        bool hasPaintWaiting() const
        {
            return ! regionsNeedingRepaint.isEmpty()
                || XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) > 0;
        }

        // When the back buffer, unused, is due for release (in ms from now); 0 once it is.
        int msUntilImageRelease() const
        {
            if (image.isNull())
                return 0;

            const auto due = (int64) lastTimeImageUsed + 3001 - (int64) Time::getApproximateMillisecondCounter();
            return (int) jlimit ((int64) 1, (int64) 3001, due);
        }

        void repaint (Rectangle<int> area)
]=])
    vorra_replace_framework_snippet(source "${window}" [=[
            repainter->dispatchDeferredRepaints();
    }
]=] [=[
            repainter->dispatchDeferredRepaints();

        if (! vBlankListeners.isEmpty() || (repainter != nullptr && repainter->hasPaintWaiting()))
            return;

        // Nothing left to do at the display's rate: sleep until the next repaint request.
        if (const auto releaseIn = repainter != nullptr ? repainter->msUntilImageRelease() : 0; releaseIn > 0)
            vBlankManager.startTimer (releaseIn);
        else
            vBlankManager.stopTimer();
    }
]=])
    # The display's rate is kept for the next start; a running timer follows it at once.
    vorra_replace_framework_snippet(source "${window}" [=[
            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
        }
    }
]=] [=[
            vBlankFrequencyHz = frequencyToUse;

            if (vBlankManager.isTimerRunning())
                vBlankManager.startTimerHz (vBlankFrequencyHz);
        }
    }

    void wakeVBlankTimer()
    {
        if (vBlankManager.getTimerInterval() != 1000 / vBlankFrequencyHz)
            vBlankManager.startTimerHz (vBlankFrequencyHz);
    }
]=])
    vorra_replace_framework_snippet(source "${window}" [=[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
]=] [=[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
    int vBlankFrequencyHz = 100;
]=])
    vorra_write_adapted_source("${out_dir}/juce_linux_Windowing.cpp" "${source}" "${window}")

    set(attachment "${module_dir}/windows/juce_VBlankAttachement.cpp")
    file(READ "${attachment}" source)
    vorra_replace_framework_snippet(source "${attachment}" [=[
            peer->addVBlankListener (this);
]=] [=[
            peer->addVBlankListener (this);
            peer->repaint ({}); // wakes the window's vblank timer, which sleeps while it has no work
]=])
    vorra_write_adapted_source("${out_dir}/juce_VBlankAttachement.cpp" "${source}" "${attachment}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}"
                                 native/juce_linux_Windowing.cpp windows/juce_VBlankAttachement.cpp)
endfunction()
