#!/bin/bash
# The VST3 editor at the scale its host passes, in a host made of the framework's own
# hosting classes (which passes its scale to the plug-in): 1, 1.25, 1.5 and 2, one after
# the other in one open window, on a desktop at scale 1. The plug-in asks the host for
# 860 x 440 times the scale, and draws at the screen's resolution.
. "$(dirname "$0")/../system/harness.sh"
. "$(dirname "$0")/scale.sh"
harness_init
start_scaled_xvfb 1

scales="1 1.25 1.5 2"
"$VORRA_VST3_HOST" --editor "$VORRA_VST3_BUNDLE" 2 $scales >"$WORK/host.out" 2>"$WORK/host.log" &
HOST_PID=$!
harness_track $HOST_PID
for scale in $scales; do
    wait_until 60 grep -q "^scale $scale:" "$WORK/host.out" || fail "no editor at $scale: $(cat "$WORK/host.log")"
    size=$(sed -n "s/^scale $scale: //p" "$WORK/host.out")
    expect_size "host scale $scale" "$(scaled_size "$scale")" "$size"
    window=$(xdotool search --onlyvisible --name '^Vorra VST3 editor$' | head -n 1)
    capture "$window" "$WORK/at-$scale.png"
    [ "$scale" != 1 ] || cp "$WORK/at-1.png" "$WORK/one.png"
    expect_drawn_at "$scale" "$WORK/at-$scale.png" "$WORK/one.png"
done
wait $HOST_PID || fail "the host failed: $(cat "$WORK/host.log")"
echo PASS
