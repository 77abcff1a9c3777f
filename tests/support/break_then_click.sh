#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY from a terminal of
# its own (so that Ctrl+Break asks for a key), presses Ctrl+Break, and once
# "Hit any key to return to system" shows, answers with a click in the
# window, again until the program ends (a click in the break's first moment
# is dropped, as a key is). Says how it exited.
set -eu
binary=$1

script -qefc "'$binary' --screenshot shot.png 2>window.log" /dev/null >/dev/null 2>&1 </dev/null &
terminal=$!
trap 'kill -KILL $terminal 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^linesketch' | head -n 1)
if [ -z "$window" ]; then
  echo "no linesketch window appeared"
  exit 1
fi
program=$(xdotool getwindowpid "$window")
xdotool windowfocus --sync "$window"
pixels() { python3 "$(dirname "$0")/window_pixels.py" "$window" "$1"; }
# The picture before the break, once it shows the same twice in a row.
pixels before.ppm
for _ in $(seq 100); do
  sleep 0.1
  pixels settled.ppm
  cmp -s before.ppm settled.ppm && break
  mv settled.ppm before.ppm
done
xdotool key ctrl+Pause
for _ in $(seq 200); do
  pixels after.ppm
  cmp -s before.ppm after.ppm || break
  sleep 0.05
done
if cmp -s before.ppm after.ppm; then
  echo "the break's message never showed"
  exit 1
fi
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
status=0
wait $terminal || status=$?
echo "linesketch exited with $status"
cat window.log >&2
