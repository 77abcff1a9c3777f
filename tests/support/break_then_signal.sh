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
window=$(timeout 20 xdotool search --sync --name '^linesketch' | head -n 1)
if [ -z "$window" ]; then
  echo "no linesketch window appeared"
  exit 1
fi
program=$(xdotool getwindowpid "$window")
xdotool windowfocus --sync "$window"
sleep 0.3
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
# The break changes nothing but its message, so a changed picture says the
# program is asking for its key.
for _ in $(seq 200); do
  pixels after.ppm
  cmp -s before.ppm after.ppm || break
  sleep 0.05
done
if cmp -s before.ppm after.ppm; then
  echo "the break's message never showed"
  exit 1
fi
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
