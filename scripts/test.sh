#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers and runs every test,
# one test at a time per core; among them the check that every C++ file is formatted. Fails when the build fails, when no tests are found or when any
# test fails or runs past its time limit; the output of each failed test is printed, and the
# failed tests are listed again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${DORVANE_TEST_BUILD:-build-asan}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDORVANE_SANITIZE=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each test's own time limit (300 s, see cmake/Dorvane.cmake) catches a hang; --timeout is the
# same limit for a test that sets none.
ctest --test-dir "$build" -j "$jobs" --timeout 300 --no-tests=error \
    --output-on-failure --test-output-size-failed 1048576
