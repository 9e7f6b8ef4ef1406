# The application's window under a harness display: source after harness.sh.
#
#   open_app APP             # private display, JACK and HOME, then start_app_window
#   start_app_window APP     # starts the application, sets $WINDOW
#   grab_editor OUT.png      # the editor's 860 x 440 pixels from the real window

open_app() {
    harness_init
    start_xvfb
    start_jack
    start_app_window "$1"
}

start_app_window() {
    # Input left unmuted, so no notice bar sits above the editor.
    cat >"$HOME/.config/Vorra Kelm.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
    "$1" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    harness_track $APP_PID
    trap 'stop_gently; harness_cleanup' EXIT
    WINDOW=$(wait_for_window "Vorra Kelm")
    # There is no window manager: give the window the input focus as one would, so a
    # click on the freeze button always takes the keyboard focus.
    xdotool windowfocus --sync "$WINDOW"
    park_mouse
}

# Keeps the pointer off every control, so nothing is drawn highlighted.
park_mouse() {
    xdotool mousemove 1279 799
    sleep 1.5 # a few timer repaints
}

# The window frame is the same on the left, right and bottom; the title bar is on top.
# On a desktop at a whole scale EDITOR_SCALE, the editor is that many times larger.
grab_editor() {
    local w h scale=${EDITOR_SCALE:-1}
    import -window "$WINDOW" "$WORK/window.png"
    w=$(xwininfo -id "$WINDOW" | awk '/Width:/ { print $2 }')
    h=$(xwininfo -id "$WINDOW" | awk '/Height:/ { print $2 }')
    local width=$((860 * scale)) height=$((440 * scale))
    local border=$(((w - width) / 2))
    convert "$WORK/window.png" -crop "${width}x$height+$border+$((h - height - border))" +repage "$1"
}

# Clicks at a point of the editor (editor coordinates).
click_editor() {
    local w h
    w=$(xwininfo -id "$WINDOW" | awk '/Width:/ { print $2 }')
    h=$(xwininfo -id "$WINDOW" | awk '/Height:/ { print $2 }')
    local border=$(((w - 860) / 2))
    xdotool mousemove --window "$WINDOW" $((border + $1)) $((h - 440 - border + $2)) click 1
}

# The harness's cleanup gives every process 0.2 s before SIGKILL, and a jackd killed that
# way never frees its slot in JACK's machine-wide server registry (8 slots; then no JACK
# server starts at all). So the application and jackd are stopped gently first.
stop_gently() {
    local pid
    for pid in ${APP_PID:-} ${JACK_PID:-}; do
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    done
}
