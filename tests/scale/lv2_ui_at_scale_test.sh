#!/bin/bash
# The LV2 UI at the screen's scale. In a small UI host that embeds it (ui:parent,
# ui:resize, instance access, the idle interface, the options): at the scale the host
# passes at instantiation, at another one passed through the options interface while
# the window is open, and, where the host passes none, at the desktop's scale. Then in
# jalv.qt5, which passes none, on a desktop at scale 2. Every window is 860 x 440 times
# its scale and drawn at the screen's resolution.
. "$(dirname "$0")/../system/harness.sh"
. "$(dirname "$0")/scale.sh"
harness_init
export LV2_PATH="$(dirname "$VORRA_LV2_BUNDLE")"
URI=https://vorra.audio/plugins/kelm

# Starts the UI host passing SCALE (or none) and leaves it waiting for commands.
open_ui() {
    coproc UI { "$VORRA_LV2_UI_HOST" "$URI" "$1" 2>>"$WORK/ui.log"; }
    harness_track $UI_PID
}
# Sends a command; sets SIZE and WINDOW from the answer.
ui() {
    local answer
    echo "$1" >&"${UI[1]}"
    read -r -t 60 answer <&"${UI[0]}" || { cat "$WORK/ui.log" >&2; fail "the UI host did not answer '$1'"; }
    SIZE=$(echo "$answer" | awk '{ print $2 }')
    WINDOW=$(echo "$answer" | awk '{ print $4 }')
}
close_ui() {
    echo quit >&"${UI[1]}"
    wait "$UI_PID" || fail "the UI host failed: $(cat "$WORK/ui.log")"
}

# A desktop at scale 1: the host's scale at instantiation, then through the options.
start_scaled_xvfb 1
open_ui none
ui size
expect_size "no scale passed, desktop at 1" 860x440 "$SIZE"
capture "$WINDOW" "$WORK/one.png"
close_ui
for pair in 1.25:2 1.5:1 2:1.25 1:1.5; do
    first=${pair%:*} second=${pair#*:}
    open_ui "$first"
    ui size
    expect_size "ui:scaleFactor $first at instantiation" "$(scaled_size "$first")" "$SIZE"
    capture "$WINDOW" "$WORK/at-$first.png"
    expect_drawn_at "$first" "$WORK/at-$first.png" "$WORK/one.png"
    ui "scale $second"
    expect_size "then $second through the options interface" "$(scaled_size "$second")" "$SIZE"
    capture "$WINDOW" "$WORK/then-$second.png"
    expect_drawn_at "$second" "$WORK/then-$second.png" "$WORK/one.png"
    close_ui
done

# A desktop at scale 2: the desktop's scale where the host passes none; the host's wins.
stop_process "$(pgrep -f "Xvfb $DISPLAY " || true)"
start_scaled_xvfb 2
open_ui none
ui size
expect_size "no scale passed, desktop at 2" 1720x880 "$SIZE"
capture "$WINDOW" "$WORK/desktop-2.png"
expect_drawn_at 2 "$WORK/desktop-2.png" "$WORK/one.png"
close_ui
for scale in 1 1.5; do
    open_ui "$scale"
    ui size
    expect_size "ui:scaleFactor $scale on a desktop at 2" "$(scaled_size "$scale")" "$SIZE"
    close_ui
done

# jalv.qt5 passes no scale; its own controls follow the desktop, and so must the plug-in's.
start_jack
jalv.qt5 "$URI" >"$WORK/jalv.log" 2>&1 &
JALV_PID=$!
harness_track $JALV_PID
plugin_window() { # the plug-in's own window: unnamed, inside jalv's
    PLUGIN_WINDOW=$(xwininfo -root -tree | awk '/\(has no name\): \(\)/ && $6 ~ /^[0-9][0-9][0-9]+x/ { print $1, $6 }' | head -n 1)
    [ -n "$PLUGIN_WINDOW" ]
}
wait_until 30 plugin_window || fail "jalv.qt5 showed no plug-in window: $(cat "$WORK/jalv.log")"
sleep 1 # its first paint
set -- $PLUGIN_WINDOW
expect_size "jalv.qt5 on a desktop at 2" 1720x880 "${2%%+*}"
capture "$1" "$WORK/jalv.png"
expect_drawn_at 2 "$WORK/jalv.png" "$WORK/one.png"
stop_process $JALV_PID
echo PASS
