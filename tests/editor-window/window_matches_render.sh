#!/bin/bash
# The application's real window shows exactly the offscreen render of the editor: at the
# defaults, and after a click on the freeze button. Then, once the window has been idle
# long enough for its frame timer to stop, sound at the inputs must still light the
# meter on screen, and change nothing else.
. "$(dirname "$0")/../system/harness.sh"
. "$(dirname "$0")/window.sh"
APP=$1
SNAPSHOT=$2
open_app "$APP"

differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

"$SNAPSHOT" "$WORK/render.png"
grab_editor "$WORK/shown.png"
n=$(differing "$WORK/render.png" "$WORK/shown.png")
[ "$n" = 0 ] || fail "$n pixels of the window differ from the render at the defaults"

click_editor 276 56
park_mouse
grab_editor "$WORK/shown-frozen.png"
# Without a window manager the click hands the keyboard focus to the button only
# sometimes, so the window may show either focus state of the frozen editor.
"$SNAPSHOT" "$WORK/render-frozen.png" freeze
"$SNAPSHOT" "$WORK/render-frozen-focused.png" freeze focused
n=$(differing "$WORK/render-frozen.png" "$WORK/shown-frozen.png")
m=$(differing "$WORK/render-frozen-focused.png" "$WORK/shown-frozen.png")
[ "$n" = 0 ] || [ "$m" = 0 ] || fail "$n ($m with focus) pixels of the window differ from the render with freeze on"

# The bounding box (WxH+X+Y) of the pixels in which two pictures differ.
differing_box() { convert "$1" "$2" -compose difference -composite -threshold 0 -format %@ info: 2>/dev/null; }
inside() { # WxH+X+Y inside WxH+X+Y
    echo "$1 $2" | tr 'x+' '  ' | awk '{ exit !($3 >= $7 && $4 >= $8 && $3 + $1 <= $7 + $5 && $4 + $2 <= $8 + $6) }'
}
"$SNAPSHOT" "$WORK/render-meter.png" freeze meter
meter_box=$(differing_box "$WORK/render-frozen.png" "$WORK/render-meter.png")

# Nothing has been painted since the grab: 4 s is past the 3 s after which the window
# releases its back buffer and its frame timer stops. Clicks at the inputs then light
# the meter, and nothing else (the button may show either focus state, as above).
sleep 4
jack_metro -n vorra-click -b 120 -A 0.5 -D 60 >"$WORK/metro.log" 2>&1 &
METRO_PID=$!
harness_track $METRO_PID
wait_until 10 jack_port_exists "vorra-click:120_bpm" || fail "no metronome port"
for port in in_1 in_2; do jack_connect "vorra-click:120_bpm" "Vorra Kelm:$port"; done
only_meter_lit() {
    local render
    grab_editor "$WORK/shown-meter.png"
    for render in "$WORK/render-frozen.png" "$WORK/render-frozen-focused.png"; do
        [ "$(differing "$render" "$WORK/shown-meter.png")" != 0 ] || continue
        box=$(differing_box "$render" "$WORK/shown-meter.png")
        inside "$box" "$meter_box" && return 0
    done
    return 1
}
box="nowhere"
wait_until 5 only_meter_lit || fail "clicks at the inputs did not light the meter alone on screen (changed: $box; meter: $meter_box)"
stop_process $METRO_PID
echo "window matches the render"
