#!/usr/bin/env bash
# tools/test.sh: builds the program and its tests with AddressSanitizer and UBSan, then runs them all;
# then runs the peer-connection tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QUENLOR_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENLOR_SANITIZE=ON -DQUENLOR_TESTS=ON -DQUENLOR_BENCHMARKS=ON >/dev/null
cmake --build "$build"
# Leaks are errors; only those inside system libraries (the display and message-bus libraries
# under Xvfb) are let through, by the suppressions file.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan_suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 600
# The threaded peer-connection code once more, under ThreadSanitizer, in a small build of its own.
cd "$root"
tsan=${QUENLOR_TSAN_BUILD:-build-tsan}
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENLOR_TSAN_TESTS=ON >/dev/null
cmake --build "$tsan"
cd "$tsan"
ctest --output-on-failure -j 2 --timeout 300
