#!/bin/sh
# Measures what the window costs while the user thinks: linesketch is started
# on a private Xvfb display and left without keys; prints the share of one
# core it used and how often any of its threads woke meanwhile, from /proc.
#   bench/idle_cpu.sh [build/linesketch] [seconds]
set -eu
here=$(dirname "$0")
if [ -z "${DISPLAY:-}" ] || [ "${LINESKETCH_OWN_DISPLAY:-}" != 1 ]; then
  LINESKETCH_OWN_DISPLAY=1 exec "$here/../scripts/with-xvfb" "$0" "$@"
fi
binary=$(realpath "${1:-build/linesketch}")
seconds=${2:-10}

workdir=$(mktemp -d)
(cd "$workdir" && exec "$binary") &
program=$!
trap 'kill $program 2>/dev/null || true; rm -rf "$workdir"' EXIT
window=$(timeout 20 xdotool search --sync --name '^linesketch$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 1

ticks() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }
# Every wake-up of any of its threads is a context switch.
switches() {
  cat /proc/"$program"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'
}
hz=$(getconf CLK_TCK)
before=$(ticks)
woke_before=$(switches)
sleep "$seconds"
after=$(ticks)
woke_after=$(switches)
xdotool key Escape
wait $program
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v w=$((woke_after - woke_before)) \
  'BEGIN { printf "idle window: %.2f%% of one core, %d wake-ups over %d s\n", 100 * t / hz / s, w, s }'
