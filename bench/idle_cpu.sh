#!/bin/sh
# Measures what the window costs while the user thinks: linesketch is started
# under a private Xvfb display and left without keys for 10 seconds; prints
# the share of one core it used meanwhile, from /proc.
#   bench/idle_cpu.sh [build/linesketch] [seconds]
set -eu
binary=$(realpath "${1:-build/linesketch}")
seconds=${2:-10}

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
DISPLAY=:$(cat "$display_file")
export DISPLAY
workdir=$(mktemp -d)
(cd "$workdir" && exec "$binary") &
program=$!
trap 'kill $program $xvfb 2>/dev/null || true; rm -rf "$display_file" "$workdir"' EXIT
timeout 20 xdotool search --sync --name '^linesketch$' >/dev/null
sleep 1

ticks() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle window: %.2f%% of one core over %d s\n", 100 * t / hz / s, s }'
