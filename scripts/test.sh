#!/bin/sh
# Builds vorx and runs the whole test suite: a release build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a short while, then
# the runtime's tests under ThreadSanitizer. Needs the packages of scripts/setup.sh.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {
  dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORX_SANITIZE=ON

# Each fuzz target (clang and libFuzzer, under the sanitizers) for 45 seconds, side by side.
# A finding fails the run; fuzz/run_fuzz.sh tells where its input is.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORX_SANITIZE=ON \
  -DVORX_BUILD_FUZZ=ON -DVORX_FUZZ_SECONDS=45
cmake --build build/fuzz -j "$jobs" --target vorx_fuzzers
ctest --test-dir build/fuzz -L fuzz --output-on-failure -j "$jobs"

scripts/tsan_runtime.sh build/tsan
