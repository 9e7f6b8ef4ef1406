#!/bin/sh
# Installs what is missing, builds, and starts the standalone application.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec "./build/plugin/VorraKelm_artefacts/Release/Standalone/Vorra Kelm" "$@"
