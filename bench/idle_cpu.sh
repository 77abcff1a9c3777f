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
window=$(timeout 20 xdotool search --sync --name '^linesketch' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 1

. "$here/idle.sh"
measure_idle window "$program" "$seconds"
xdotool key Escape
wait $program
