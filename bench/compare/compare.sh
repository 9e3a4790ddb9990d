#!/bin/sh
# Times the vorx runtime against onnxruntime on det, rec and cls (same shapes, thread counts and
# inputs; interleaved rounds) and prints a table with each ratio vorx / onnxruntime.
#
# usage: bench/compare/compare.sh [--ort=DIR] [--install-ort=FROM] [--rounds=5] [--runs=10]
#                                 [--threads=1,4] [--only=det,rec:6x3x48x320,...]
#   --ort=DIR          the installed onnxruntime peer (default build/ort-peer, or $VORX_ORT_DIR)
#   --install-ort=FROM copy the peer (ort_bench.js, package.json, package-lock.json, .npmrc)
#                      from FROM into DIR and install it with `npm ci` (npm registry only)
# The vorx side is built in build/compare (Release). Run nothing else heavy meanwhile.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VORX_COMPARE_BUILD:-$root/build/compare}
ort=${VORX_ORT_DIR:-$root/build/ort-peer}
install_from=
given=$#
for arg in "$@"; do
  case $arg in
    --ort=*) ort=${arg#--ort=} ;;
    --install-ort=*) install_from=${arg#--install-ort=} ;;
    *) set -- "$@" "$arg" ;;  # passed on to compare.js
  esac
done
shift "$given"

if [ -n "$install_from" ]; then
  mkdir -p "$ort"
  for f in ort_bench.js package.json package-lock.json .npmrc; do cp "$install_from/$f" "$ort/"; done
  (cd "$ort" && npm ci --ignore-scripts)
fi
if [ ! -f "$ort/ort_bench.js" ] || [ ! -d "$ort/node_modules/onnxruntime-node" ]; then
  cat >&2 <<MSG
compare: the onnxruntime peer is not installed in $ort.
Install it from the peer's folder (ort_bench.js with its package.json, package-lock.json and
.npmrc; \`npm ci\` needs only the npm registry, about 310 MB):
    bench/compare/compare.sh --install-ort=<peer folder>
or copy those four files into a folder yourself, run \`npm ci --ignore-scripts\` there and pass
--ort=<folder>.
MSG
  exit 2
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORX_BUILD_BENCH=ON -DVORX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vorx_bench_compare >/dev/null
exec node "$root/bench/compare/compare.js" --vorx="$build/bench/compare/vorx_bench_compare" --ort="$ort" "$@"
