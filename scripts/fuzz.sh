#!/bin/sh
# Builds the state-loader fuzzer with clang, AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer, then fuzzes for the given number of seconds (default 60). Any crash,
# leak, sanitizer report or slow input fails the run.
set -eu
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
BUILD_DIR=build-fuzz
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORRA_BUILD_FUZZER=ON -DVORRA_BUILD_TESTS=OFF -DVORRA_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" >/dev/null
flock /tmp/vorra-build.lock cmake --build "$BUILD_DIR" --target vorra_state_fuzzer
CORPUS="$BUILD_DIR/corpus"
rm -rf "$CORPUS" && mkdir -p "$CORPUS"
python3 fuzz/make_seeds.py "$CORPUS/seeds"
mkdir -p "$CORPUS/found"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$BUILD_DIR/fuzz/vorra_state_fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 \
    -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$BUILD_DIR/" -print_final_stats=1 \
    "$CORPUS/found" "$CORPUS/seeds"
