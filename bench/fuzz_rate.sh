#!/bin/sh
# How fast the editor fuzzer plays: inputs and keys a second over a short
# run from the committed seeds (the fuzz build, clang's libFuzzer).
#   bench/fuzz_rate.sh build-fuzz/tests/fuzz/editor_fuzzer [seconds]
set -eu
fuzzer=$(realpath "$1")
seconds=${2:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
"$fuzzer" -max_total_time="$seconds" -max_len=4096 "$workdir" "$here/tests/fuzz/corpus" \
  >"$workdir/log" 2>&1
awk '
  /^Done [0-9]+ runs in [0-9]+ second/ { runs = $2; took = $5 }
  /keys played/ { keys = $(NF - 2) }
  END {
    if (took == 0) { print "editor fuzzer: no figures (see its log)"; exit 1 }
    printf "editor fuzzer: %.0f inputs a second, %.0f keys a second (%d s)\n", runs / took, keys / took, took
  }' "$workdir/log"
