#!/bin/bash
# Regenerates docs/editor.png: the application's window at the default settings, taken
# from the real standalone under a private Xvfb with a JACK dummy server. Needs a build
# (scripts/build.sh).
set -eu
cd "$(dirname "$0")/.."
ROOT=$PWD
APP=${1:-"$ROOT/build/plugin/VorraKelm_artefacts/Release/Standalone/Vorra Kelm"}
. tests/system/harness.sh
. tests/editor-window/window.sh
open_app "$APP"
mkdir -p "$ROOT/docs"
import -window "$WINDOW" -strip "$ROOT/docs/editor.png"
echo "wrote docs/editor.png"
