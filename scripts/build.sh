#!/bin/sh
# Configures and builds the product (and, with the default options, tests and benchmarks)
# into ./build. Builds take a lock so two never run at once on a small machine.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
flock /tmp/vorra-build.lock cmake --build "$BUILD_DIR" --parallel "$(nproc)"
