#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY, sends it SIGTERM
# once the window is up, and says how it exited and whether the window went.
set -eu
binary=$1

"$binary" --screenshot shot.png >window.log 2>&1 &
program=$!
trap 'kill -KILL $program 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^linesketch$' | head -n 1)
if [ -z "$window" ]; then
  echo "no linesketch window appeared"
  exit 1
fi
kill -TERM $program
status=0
wait $program || status=$?
echo "linesketch exited with $status"
if xdotool search --name '^linesketch$' >/dev/null 2>&1; then
  echo "the window is still there"
fi
cat window.log >&2
