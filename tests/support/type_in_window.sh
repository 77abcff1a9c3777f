#!/bin/sh
# Starts linesketch in a window under a private Xvfb display, types the save
# example, F12 and Esc with xdotool, and says how linesketch exited.
set -eu
binary=$1

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
DISPLAY=:$(cat "$display_file")
export DISPLAY

"$binary" >window.log 2>&1 &
program=$!
trap 'kill $program $xvfb 2>/dev/null || true; rm -f "$display_file"' EXIT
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
