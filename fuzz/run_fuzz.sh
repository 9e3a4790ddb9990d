#!/bin/sh
# Runs one libFuzzer target for a while under its limits:
#   run_fuzz.sh <fuzzer> <seconds> <corpus folder> <findings folder> [libFuzzer flags...] -- [seed folders...]
# New inputs go to the corpus folder; seed folders are only read (missing ones are skipped).
# A crash, sanitizer report, leak, hang (30 s), oversized allocation or memory growth is written
# to the findings folder and fails the run; keep it as a regression case in
# tests/regressions/<name>/ (the test regressions_<name> replays it).
set -eu
fuzzer=$1
seconds=$2
corpus=$3
findings=$4
shift 4
flags=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  flags="$flags $1"
  shift
done
[ $# -gt 0 ] && shift
seeds=""
for dir in "$@"; do
  [ -d "$dir" ] && seeds="$seeds $dir"
done
mkdir -p "$corpus" "$findings"

# Fuzzed layers are each new to oneDNN: keep its cache of compiled kernels small.
export ONEDNN_PRIMITIVE_CACHE_CAPACITY=16
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Later flags win, so a target's own flags override these defaults.
status=0
# shellcheck disable=SC2086
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" $flags "$corpus" $seeds || status=$?
[ "$status" -eq 0 ] && exit 0
name=$(basename "$fuzzer")
if [ -z "$(ls -A "$findings")" ]; then
  echo "$name failed with status $status and kept no input" >&2
  exit 1
fi
echo "$name found a fault; its input is in $findings/:" >&2
ls -l "$findings" >&2
echo "Keep it as a regression case: copy it to tests/regressions/${name#vorx_fuzz_}/ and fix the fault." >&2
exit 1
