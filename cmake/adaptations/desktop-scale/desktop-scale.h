#pragma once

// The Linux window system keeps a plug-in's windows at display scale 1, so that a scale
// the host passes is never multiplied by the display's; it reads the desktop's scale all
// the same. The plug-in wrappers draw the editor at that scale until the host passes one.
namespace juce
{
/** The scale the desktop asks of windows on the main display, taken from the same
    sources as the application's windows: the XSETTINGS scaling factor, the desktop's
    scale setting, then the screen's DPI. 1 where the display gives no work area. Call
    it on the message thread. */
double getDesktopScaleForPlugins();
}
