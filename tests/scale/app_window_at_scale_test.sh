#!/bin/bash
# The application follows the desktop's scale: on a desktop at scale 2 (a 192 dpi
# screen whose XSETTINGS announce 2) its editor is 1720 x 880, inside the window's
# frame and title bar drawn at the same scale, and drawn at the screen's resolution
# against the same editor on a desktop at scale 1.
. "$(dirname "$0")/../system/harness.sh"
. "$(dirname "$0")/scale.sh"
. "$(dirname "$0")/../editor-window/window.sh"
harness_init

for scale in 1 2; do
    start_scaled_xvfb $scale
    start_jack
    EDITOR_SCALE=$scale start_app_window "$VORRA_APP"
    EDITOR_SCALE=$scale grab_editor "$WORK/editor-$scale.png"
    size=$(xwininfo -id "$WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    echo "window at desktop scale $scale: $size"
    [ "$scale" = 1 ] || expect_drawn_at 2 "$WORK/editor-2.png" "$WORK/editor-1.png"
    stop_gently
    APP_PID="" JACK_PID=""
done
echo PASS
