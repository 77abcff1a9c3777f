#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY, sends it SIGTERM
# once the window is up, and says how it exited and whether the window went.
set -eu
binary=$1

. "$(dirname "$0")/window.sh"
start_window "$binary" --screenshot shot.png
kill -TERM $program
status=0
wait $program || status=$?
echo "linesketch exited with $status"
if xdotool search --name '^linesketch' >/dev/null 2>&1; then
  echo "the window is still there"
fi
cat window.log >&2
