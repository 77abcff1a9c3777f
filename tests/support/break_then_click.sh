#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY from a terminal of
# its own (so that Ctrl+Break asks for a key), presses Ctrl+Break, and once
# "Hit any key to return to system" shows, answers with a click in the
# window, again until the program ends (a click in the break's first moment
# is dropped, as a key is). Says how it exited.
set -eu
binary=$1

support=$(dirname "$0")
. "$support/window.sh"
start_window_in_terminal "$binary" --screenshot shot.png
focus_window
break_window
# The pointer moving is no answer: the program still waits.
xdotool mousemove --window "$window" 10 10 mousemove --window "$window" 200 150
for _ in $(seq 40); do
  kill -0 "$program" 2>/dev/null || break
  xdotool mousemove --window "$window" 100 100 click 1
  for _ in $(seq 10); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.05
  done
done
if kill -0 "$program" 2>/dev/null; then
  echo "linesketch still waits after the clicks"
  exit 1
fi
report_exit "$terminal"
