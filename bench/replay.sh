#!/bin/sh
# The headless runner on long key scripts: wall time and peak memory for
# 10 keys, a million keys and ten million keys of arrows, spaces, clears and a
# save every 10,000 keys, one key a line and all on one line. The script is
# read as it is played, so the peak memory must not grow with its length.
#   bench/replay.sh [build/linesketch]
set -eu
binary=$(realpath "${1:-build/linesketch}")
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

# One key a line; a fixed seed, so that every run plays the same keys.
make_script() {
  awk -v keys="$1" 'BEGIN {
    srand(1)
    split("Left Right Up Down Space", common, " ")
    for (i = 1; i <= keys; i++) {
      if (i % 10000 == 0) { print "S"; print "b"; print "Enter"; i += 2; continue }
      if (i % 2500 == 0) { print "C"; continue }
      print common[int(rand() * 5) + 1]
    }
  }'
}

measure() {
  name=$1
  keys=$2
  if [ "${3:-}" = one-line ]; then
    make_script "$keys" | tr '\n' ' ' > "$workdir/$name.keys"
  else
    make_script "$keys" > "$workdir/$name.keys"
  fi
  (cd "$workdir" && /usr/bin/time -f "%e %M" -o "$workdir/$name.time" \
    "$binary" --headless --keys "$name.keys")
  read -r seconds kilobytes < "$workdir/$name.time"
  printf '%-22s %10d keys  %7.2f s  peak memory %6d KiB\n' "$name" "$keys" "$seconds" "$kilobytes"
}

measure short 10
measure replay 1000000
measure soak 10000000
measure "soak on one line" 10000000 one-line
