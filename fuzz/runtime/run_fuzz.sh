#!/bin/sh
# Runs the runtime fuzzer for a while: run_fuzz.sh <fuzzer> <seed folder> <scratch corpus folder> [seconds]
# The runtime's notices on standard error are silenced (-close_fd_mask=2); findings are written
# as crash-*/leak-*/timeout-* files in the current folder and fail the run.
set -eu
fuzzer=$1
seeds=$2
corpus=$3
seconds=${4:-30}
mkdir -p "$corpus"
# Every fuzzed layer is new to oneDNN: keep its cache of compiled kernels small.
export ONEDNN_PRIMITIVE_CACHE_CAPACITY=16
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -close_fd_mask=2 -print_final_stats=1 "$corpus" "$seeds"
