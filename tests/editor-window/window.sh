# The application's window under a harness display: source after harness.sh.
#
#   start_app_window APP     # starts the application, sets $WINDOW
#   grab_editor OUT.png      # the editor's 860 x 440 pixels from the real window

start_app_window() {
    # Input left unmuted, so no notice bar sits above the editor.
    cat >"$HOME/.config/Vorra Kelm.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
    "$1" >"$WORK/app.log" 2>&1 &
    harness_track $!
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
grab_editor() {
    local w h
    import -window "$WINDOW" "$WORK/window.png"
    w=$(xwininfo -id "$WINDOW" | awk '/Width:/ { print $2 }')
    h=$(xwininfo -id "$WINDOW" | awk '/Height:/ { print $2 }')
    local border=$(((w - 860) / 2))
    convert "$WORK/window.png" -crop "860x440+$border+$((h - 440 - border))" +repage "$1"
}

# Clicks at a point of the editor (editor coordinates).
click_editor() {
    local w h
    w=$(xwininfo -id "$WINDOW" | awk '/Width:/ { print $2 }')
    h=$(xwininfo -id "$WINDOW" | awk '/Height:/ { print $2 }')
    local border=$(((w - 860) / 2))
    xdotool mousemove --window "$WINDOW" $((border + $1)) $((h - 440 - border + $2)) click 1
}
