#!/bin/sh
# Start-up of the headless runner: from exec to exit on a script of one Esc,
# averaged over many runs.
#   bench/headless_startup.sh [build/linesketch] [runs]
set -eu
binary=$(realpath "${1:-build/linesketch}")
runs=${2:-200}
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
echo Esc > "$workdir/esc.keys"
cd "$workdir"
started=$(date +%s%N)
i=0
while [ $i -lt "$runs" ]; do
  "$binary" --headless --keys esc.keys
  i=$((i + 1))
done
ended=$(date +%s%N)
awk -v ns=$((ended - started)) -v runs="$runs" \
  'BEGIN { printf "headless start-up, exec to exit on Esc: %.2f ms (mean of %d runs)\n", ns / runs / 1e6, runs }'
