#!/bin/sh
# Builds the runtime's tests with ThreadSanitizer in the given folder and runs them:
#   scripts/tsan_runtime.sh build/tsan
#
# The runtime's worker pool is one OpenMP team shared by every session, and oneDNN runs its
# kernels on it too. GCC's libgomp is not built with ThreadSanitizer: its fork, join and
# barriers are invisible, so every parallel region would be reported as a race. This build uses
# clang with LLVM's OpenMP runtime (libomp) instead, plus Archer, LLVM's OpenMP tool that tells
# ThreadSanitizer about the team's fork, join and barriers. oneDNN is linked against libgomp,
# but the program loads libomp first, and libomp defines the GOMP_* and omp_* entry points
# oneDNN calls, so oneDNN binds to it too: libgomp is loaded and never used, and one OpenMP
# runtime runs everything. ignore_noninstrumented_modules keeps ThreadSanitizer from judging
# libomp's own (uninstrumented) locking; races in our code and in the calls it makes are still
# reported, and any report fails the test.
set -eu
cd "$(dirname "$0")/.."
dir=$1
jobs=$(nproc)

archer=$(ls /usr/lib/llvm-*/lib/libarcher.so 2>/dev/null | tail -n 1)
if [ -z "$archer" ]; then
  echo "tsan_runtime.sh: Archer (libarcher.so, package libomp-dev) is missing" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORX_TSAN=ON
cmake --build "$dir" -j "$jobs" --target runtime/all
OMP_TOOL_LIBRARIES=$archer TSAN_OPTIONS="ignore_noninstrumented_modules=1 second_deadlock_stack=1" \
  ctest --test-dir "$dir/runtime" --output-on-failure -j "$jobs"
