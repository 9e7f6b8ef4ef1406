#!/bin/sh
# The unit tests and the concurrency test under AddressSanitizer with
# UndefinedBehaviorSanitizer (leaks included), then the concurrency test under
# ThreadSanitizer. Any report fails the run.
set -eu
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-5}

./scripts/sanitized-build.sh address vorra_tests vorra_concurrency_test
# clang's sanitizer build is where an out-of-line copy of a stage shows first.
bash tests/inlining/loop_calls.sh build-asan/plugin/CMakeFiles/VorraKelm.dir/SampleLoop.cpp.o
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-asan/tests/vorra_tests --gtest_brief=1
build-asan/tests/concurrency/vorra_concurrency_test "$SECONDS_TO_RUN"

./scripts/sanitized-build.sh thread vorra_concurrency_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    build-tsan/tests/concurrency/vorra_concurrency_test "$SECONDS_TO_RUN"
