#!/bin/sh
# Builds vorx and runs the whole test suite: a release build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer. Needs the packages of scripts/setup.sh.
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

# The runtime's model fuzzer for 30 seconds (clang and libFuzzer, under the sanitizers).
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORX_SANITIZE=ON -DVORX_BUILD_FUZZ=ON
cmake --build build/fuzz -j "$jobs" --target vorx_fuzz_runtime_model vorx_fuzz_runtime_corpus
ctest --test-dir build/fuzz -R fuzz_runtime_model --output-on-failure
