#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with the options
# given after the binary, prints the window's title, size hints and size, then
# ends it with Esc and says how it exited.
set -eu
binary=$1
shift

"$binary" "$@" >window.log 2>&1 &
program=$!
trap 'kill $program 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^linesketch' | head -n 1)
if [ -z "$window" ]; then
  echo "no linesketch window appeared"
  exit 1
fi
echo "Title: $(xdotool getwindowname "$window")"
xprop -id "$window" WM_NORMAL_HINTS | grep 'minimum size' | sed 's/^[[:space:]]*//'
xdotool getwindowgeometry "$window" | grep Geometry | sed 's/^[[:space:]]*//'
xdotool windowfocus --sync "$window"
xdotool key Escape
status=0
wait $program || status=$?
echo "linesketch exited with $status"
cat window.log >&2
