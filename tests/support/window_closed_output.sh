#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with its standard
# output and error on a pipe whose reader has gone (as `linesketch 2>&1 |
# true` leaves them) and SIGPIPE's default action, as a shell starts it;
# draws a segment, saves it where no folder is (which says why on standard
# error), then as PIC.BAS, and ends with Escape. Says how it exited.
#   window_closed_output.sh BINARY
set -eu
binary=$1

. "$(dirname "$0")/window.sh"
rm -f status.txt
{
  status=0
  env --default-signal=PIPE "$binary" 2>&1 || status=$?
  echo $status >status.txt
} | true &
find_window
program=$(xdotool getwindowpid "$window")
trap 'kill -KILL $program 2>/dev/null || true' EXIT
focus_window
xdotool key --delay 40 space Right space S n o d i r slash p i c Return S p i c Return
for _ in $(seq 200); do
  [ -s PIC.BAS ] && break
  [ -s status.txt ] && break
  sleep 0.05
done
xdotool key Escape 2>/dev/null || true
for _ in $(seq 200); do
  [ -s status.txt ] && break
  sleep 0.05
done
echo "linesketch exited with $(cat status.txt 2>/dev/null || echo nothing)"
