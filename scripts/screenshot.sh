#!/bin/bash
# Regenerates docs/editor.png and docs/editor@2x.png: the application's window at the
# default settings, taken from the real standalone under a private Xvfb with a JACK dummy
# server, on a desktop at scale 1 and on one at scale 2 (a 192 dpi screen whose
# XSETTINGS announce 2, as a 4K screen's session does). Needs a build (scripts/build.sh).
set -eu
cd "$(dirname "$0")/.."
ROOT=$PWD
APP=${1:-"$ROOT/build/plugin/VorraKelm_artefacts/Release/Standalone/Vorra Kelm"}
. tests/system/harness.sh
. tests/editor-window/window.sh
mkdir -p "$ROOT/docs"
harness_init
for scale in 1 2; do
    if [ $scale = 1 ]; then start_xvfb; else start_scaled_xvfb $scale; fi
    start_jack
    start_app_window "$APP"
    out="docs/editor.png"
    [ $scale = 1 ] || out="docs/editor@${scale}x.png"
    import -window "$WINDOW" -strip "$ROOT/$out"
    echo "wrote $out"
    stop_gently
    APP_PID="" JACK_PID=""
done
