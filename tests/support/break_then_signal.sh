#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY from a terminal of
# its own (so that Ctrl+Break asks for a key), presses Ctrl+Break, and once
# "Hit any key to return to system" waits, sends it the signal named in $2
# instead of a key. Says how it exited and how long the signal took.
set -eu
binary=$1
signal=$2

script -qefc "'$binary' --screenshot shot.png 2>window.log" /dev/null >/dev/null 2>&1 </dev/null &
terminal=$!
trap 'kill -KILL $terminal 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^linesketch$' | head -n 1)
if [ -z "$window" ]; then
  echo "no linesketch window appeared"
  exit 1
fi
program=$(xdotool getwindowpid "$window")
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key ctrl+Pause
# Well past the pause after the message: the program now waits for a key.
sleep 1
if ! kill -0 "$program" 2>/dev/null; then
  echo "linesketch did not wait for a key"
  exit 1
fi
kill "-$signal" "$program"
status=0
timeout 5 sh -c "while kill -0 $program 2>/dev/null; do sleep 0.05; done" || status=timeout
if [ "$status" = timeout ]; then
  echo "linesketch still waits after SIG$signal"
  exit 1
fi
wait $terminal || status=$?
echo "linesketch exited with $status"
cat window.log >&2
