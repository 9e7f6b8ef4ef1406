#!/bin/sh
# Fuzzes the untrusted inputs with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, each target for the given number of seconds (default 60):
#   scripts/fuzz.sh [SECONDS] [TARGET]     TARGET: state, settings, audio or presets (default: all)
# Each target starts from its seeds and from the corpus kept in fuzz/corpus/TARGET, the
# inputs earlier runs found that add coverage. Any crash, leak, sanitizer report, broken
# invariant or slow input fails the run; the input is left in build-asan/ as crash-*,
# leak-*, timeout-* or slow-unit-*. With VORRA_FUZZ_KEEP=1 the inputs this run found are
# merged into fuzz/corpus/TARGET, minimised to those that add coverage, for committing.
set -eu
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
TARGETS=${2:-state settings audio presets}
BUILD_DIR=build-asan

fuzzers=""
for target in $TARGETS; do
    case "$target" in
        state|settings|audio|presets) fuzzers="$fuzzers vorra_${target}_fuzzer" ;;
        *) echo "usage: $0 [SECONDS] [state|settings|audio|presets]" >&2; exit 2 ;;
    esac
done
# shellcheck disable=SC2086 # one argument per target
./scripts/sanitized-build.sh address $fuzzers

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in $TARGETS; do
    work="$BUILD_DIR/corpus/$target"
    kept="fuzz/corpus/$target"
    rm -rf "$work" && mkdir -p "$work/seeds" "$work/found" "$kept"
    case "$target" in
        state|settings) python3 fuzz/make_seeds.py "$work/seeds" "$target" ;;
        presets) cp presets/presets.csv "$work/seeds/" ;;
    esac
    fuzzer="$BUILD_DIR/fuzz/vorra_${target}_fuzzer"
    echo "fuzzing $target for $SECONDS_TO_RUN s"
    flock /tmp/vorra-build.lock "$fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -artifact_prefix="$BUILD_DIR/" -print_final_stats=1 \
        "$work/found" "$kept" "$work/seeds"

    if [ "${VORRA_FUZZ_KEEP:-0}" = 1 ]; then
        mkdir "$work/merged"
        flock /tmp/vorra-build.lock "$fuzzer" -merge=1 -max_len=65536 "$work/merged" "$kept" "$work/found" 2>"$work/merge.log"
        rm -f "$kept"/* && cp "$work/merged"/* "$kept"/ 2>/dev/null || true
        echo "kept $(ls "$kept" | wc -l) inputs in $kept"
    fi
done
