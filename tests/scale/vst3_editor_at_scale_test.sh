#!/bin/bash
# The VST3 editor at the screen's scale. In a host made of the framework's own hosting
# classes, which passes its scale to the plug-in: 1, 1.25, 1.5 and 2, one after the other
# in one open window, on a desktop at scale 1; the plug-in asks the host for 860 x 440
# times the scale. In a host that passes no scale (the SDK's interfaces driven directly),
# on a desktop at scale 2: the desktop's scale. Each is drawn at the screen's resolution.
. "$(dirname "$0")/../system/harness.sh"
. "$(dirname "$0")/scale.sh"
harness_init

# Runs the host with ARGUMENTS; for each SCALE it names, checks the size and the pixels
# of its window: show_editor "SCALE..." EXPECTED_SCALE... -- ARGUMENTS
show_editor() {
    local names=$1; shift
    local expected=()
    while [ "$1" != -- ]; do expected+=("$1"); shift; done
    shift
    "$VORRA_VST3_HOST" "$@" >"$WORK/host.out" 2>"$WORK/host.log" &
    HOST_PID=$!
    harness_track $HOST_PID
    local i=0 name
    for name in $names; do
        expect_vst3_editor "desktop at $DESKTOP" "$name" "${expected[$i]}" expect_drawn_at
        i=$((i + 1))
    done
    wait $HOST_PID || fail "the host failed: $(cat "$WORK/host.log")"
}

DESKTOP=1
start_scaled_xvfb 1
show_editor "1 1.25 1.5 2" 1 1.25 1.5 2 -- --editor "$VORRA_VST3_BUNDLE" 2 1 1.25 1.5 2
show_editor none 1 -- --editor-without-scale "$VORRA_VST3_BUNDLE" 2

DESKTOP=2
start_scaled_xvfb 2
show_editor none 2 -- --editor-without-scale "$VORRA_VST3_BUNDLE" 2
show_editor 1.5 1.5 -- --editor "$VORRA_VST3_BUNDLE" 2 1.5
echo PASS
