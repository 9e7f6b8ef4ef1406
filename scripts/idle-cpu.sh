#!/bin/bash
# Measures the standalone's CPU share while idle with its window open: the editor's
# 16 ms repaints plus a silent JACK dummy stream, over 10 s under a private Xvfb.
# Prints the share of one core in percent. Needs a build (scripts/build.sh).
set -eu
cd "$(dirname "$0")/.."
APP=${1:-"$PWD/build/plugin/VorraKelm_artefacts/Release/Standalone/Vorra Kelm"}
SECONDS_TO_MEASURE=${2:-10}
. tests/system/harness.sh
. tests/editor-window/window.sh
open_app "$APP"
pid=$(xdotool getwindowpid "$WINDOW")
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$SECONDS_TO_MEASURE"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$SECONDS_TO_MEASURE" \
    'BEGIN { printf "idle CPU: %.1f %% of one core over %d s\n", 100 * t / hz / s, s }'
