#!/bin/sh
# Installs what is missing, builds everything and runs every test: unit tests, the
# application and host tests (each starts its own Xvfb and JACK dummy server), the unit
# and concurrency tests under the sanitizers, a short fuzzing run of each untrusted
# input (the state, the settings file, audio files, the preset table) from the kept
# corpus, and the cross builds for Linux arm64 (under qemu) and Windows x64 (under
# Wine), whose outputs must match this machine's bit for bit.
set -eu
cd "$(dirname "$0")/.."

# Each step's wall time goes to the log, so a slow run shows where its time went.
step() {
    started=$(date +%s)
    "$@"
    echo "test.sh: $* took $(($(date +%s) - started)) s"
}
native_tests() { (cd build && ctest --output-on-failure --timeout 900); }

step ./scripts/install-deps.sh
step ./scripts/build.sh
step native_tests
step ./scripts/sanitize.sh
step ./scripts/fuzz.sh 30
step ./scripts/cross.sh linux-arm64
step ./scripts/cross.sh windows-x64
