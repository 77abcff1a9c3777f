#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY from a terminal of
# its own (so that Ctrl+Break asks for a key), presses Ctrl+Break, and once
# "Hit any key to return to system" waits, sends it the signal named in $2
# instead of a key. Says how it exited and how long the signal took.
set -eu
binary=$1
signal=$2

support=$(dirname "$0")
. "$support/window.sh"
start_window_in_terminal "$binary" --screenshot shot.png
focus_window
break_window
if ! kill -0 "$program" 2>/dev/null; then
  echo "linesketch did not wait for a key"
  exit 1
fi
kill "-$signal" "$program"
if ! timeout 5 sh -c "while kill -0 $program 2>/dev/null; do sleep 0.05; done"; then
  echo "linesketch still waits after SIG$signal"
  exit 1
fi
report_exit "$terminal"
