#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY, types the save
# example, F12 and Esc with xdotool, and says how linesketch exited.
set -eu
binary=$1

"$binary" >window.log 2>&1 &
program=$!
trap 'kill $program 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^linesketch$' | head -n 1)
if [ -z "$window" ]; then
  echo "no linesketch window appeared"
  cat window.log >&2
  exit 1
fi
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key --delay 40 space Right Right Right Right Right Right Right Right space
xdotool key --delay 40 S p i c Return
sleep 0.5
xdotool key F12
sleep 0.5
xdotool key Escape
status=0
wait $program || status=$?
echo "linesketch exited with $status"
cat window.log >&2
