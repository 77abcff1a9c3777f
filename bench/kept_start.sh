#!/bin/sh
# A start that keeps unsaved drawings, beside a folder of kept drawings:
# none, COUNT kept drawings, and COUNT journals of sessions killed in one
# second (the start that keeps them all, then a start after it).
#   bench/kept_start.sh [build/linesketch] [runs] [COUNT...]
set -eu
binary=$(realpath "${1:-build/linesketch}")
runs=${2:-20}
shift $(($# < 2 ? $# : 2))
counts=${*:-5000 30000}
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
echo Esc > "$workdir/esc.keys"
cd "$workdir"
line='LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n'

# Mean milliseconds of a start with unsaved drawings kept in state/$1, over
# $2 runs.
start_ms() {
  started=$(date +%s%N)
  i=0
  while [ "$i" -lt "$2" ]; do
    XDG_STATE_HOME="$workdir/$1" "$binary" --headless --keep-unsaved=yes --keys esc.keys 2>/dev/null
    i=$((i + 1))
  done
  ended=$(date +%s%N)
  awk -v ns=$((ended - started)) -v runs="$2" 'BEGIN { printf "%.2f", ns / runs / 1e6 }'
}

# COUNT files named by the printf format $2 in folder $1, one segment each,
# all last written in one second.
fill() {
  mkdir -p "$1"
  i=1
  while [ "$i" -le "$3" ]; do
    # shellcheck disable=SC2059
    printf "$line" > "$1/$(printf "$2" "$i")"
    i=$((i + 1))
  done
  find "$1" -type f -exec touch -d '2026-03-07 12:34:56' {} +
}

mkdir -p none/linesketch
echo "start beside no kept drawing: $(start_ms none "$runs") ms (mean of $runs runs)"
for count in $counts; do
  fill "kept$count/linesketch" 'unsaved-20260307-123456-%d.BAS' "$count"
  echo "start beside $count kept drawings: $(start_ms "kept$count" "$runs") ms (mean of $runs runs)"
  fill "killed$count/linesketch" 'session-%08x.BAS' "$count"
  echo "start that keeps $count journals of killed sessions: $(start_ms "killed$count" 1) ms"
  left=$(find "killed$count/linesketch" -name 'session-*.BAS' | wc -l)
  echo "  journals left unkept: $left"
  echo "start after it: $(start_ms "killed$count" "$runs") ms (mean of $runs runs)"
done
