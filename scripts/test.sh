#!/bin/sh
# Installs what is missing, builds everything and runs every test: unit tests, the
# application and host tests (each starts its own Xvfb and JACK dummy server), the unit
# and concurrency tests under the sanitizers, a short fuzzing run of each untrusted
# input (the state, the settings file, audio files, the preset table) from the kept
# corpus, and the cross builds for Linux arm64 (under qemu) and Windows x64 (under
# Wine), whose outputs must match this machine's bit for bit.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
(cd build && ctest --output-on-failure --timeout 900)
./scripts/sanitize.sh
./scripts/fuzz.sh 30
./scripts/cross.sh linux-arm64
./scripts/cross.sh windows-x64
