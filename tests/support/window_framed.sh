#!/bin/sh
# Starts openbox, a window manager, on the display in DISPLAY, then
# linesketch under it with the options given after the binary; prints the
# window's size, then ends it with Esc and says how it exited.
set -eu
binary=$1
shift

. "$(dirname "$0")/window.sh"
openbox >/dev/null 2>&1 &
manager=$!
# The manager is there once it names a window of its own on the root.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
start_window "$binary" "$@"
xdotool getwindowgeometry "$window" | grep Geometry | sed 's/^[[:space:]]*//'
xdotool windowfocus --sync "$window"
xdotool key Escape
report_exit
kill "$manager" 2>/dev/null || true
