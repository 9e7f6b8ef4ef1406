# What the scale tests share: source after harness.sh.
#
#   capture WINDOW OUT.png          # the window's pixels
#   expect_size WHAT WxH ACTUAL     # fails unless ACTUAL is WxH
#   expect_drawn_at SCALE OUT.png ONE_X.png   # size and sharpness (drawn_at_scale.py), against
#                                   # the editor at the defaults drawn offscreen at SCALE
#   expect_sharp_at SCALE OUT.png ONE_X.png   # the same checks but the offscreen drawing
#   expect_vst3_editor WHAT NAME SCALE CHECK  # the test hosts' editor window at a scale

SCALE_DIR=$(dirname "${BASH_SOURCE[0]}")

capture() {
    import -window "$1" "$2" || fail "could not capture window $1"
}

expect_size() {
    [ "$3" = "$2" ] || fail "$1: $3, expected $2"
    echo "$1: $3"
}

# The same without the offscreen drawing, for a platform that draws its text otherwise.
expect_sharp_at() {
    python3 "$SCALE_DIR/drawn_at_scale.py" "$2" "$3" "$1" || fail "$2 is not the editor drawn at $1"
}

expect_drawn_at() {
    "$VORRA_EDITOR_SNAPSHOT" "$WORK/drawn-$1.png" "scale=$1" || fail "could not draw the editor at $1"
    python3 "$SCALE_DIR/drawn_at_scale.py" "$2" "$3" "$1" "$WORK/drawn-$1.png" || fail "$2 is not the editor drawn at $1"
}

# 860 x 440 times a scale, as the framework rounds the editor's bounds.
scaled_size() {
    python3 -c "import sys; s = float(sys.argv[1]); print(f'{round(860 * s)}x{round(440 * s)}')" "$1"
}

# Waits for a test host's "scale NAME: WxH" (in $WORK/host.out), the size its editor
# window took, holds it to 860 x 440 times SCALE, captures the window and runs CHECK
# (expect_drawn_at or expect_sharp_at) on it against the first capture, the host's 1x.
expect_vst3_editor() {
    local what=$1 name=$2 scale=$3 check=$4 size window
    wait_until 90 grep -q "^scale $name:" "$WORK/host.out" || fail "$what: no editor at $name: $(cat "$WORK/host.log")"
    size=$(sed -n "s/^scale $name: //p" "$WORK/host.out" | tr -d '\r')
    expect_size "$what, scale $name" "$(scaled_size "$scale")" "$size"
    window=$(xdotool search --onlyvisible --name '^Vorra VST3 editor$' | head -n 1)
    capture "$window" "$WORK/at-$name.png"
    [ -e "$WORK/one.png" ] || cp "$WORK/at-$name.png" "$WORK/one.png"
    "$check" "$scale" "$WORK/at-$name.png" "$WORK/one.png"
}
