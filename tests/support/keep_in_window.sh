#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with its unsaved
# drawings kept under state/ here, draws two segments, and ends it as ENDING
# says: Escape, break (Ctrl+Pause), TERM, HUP, close (the window manager's
# close button, sent by CLOSER) or KILL. KEYS, when given, save the picture
# after the segments as PIC.BAS (xdotool key names). Says how it exited.
#   keep_in_window.sh BINARY ENDING CLOSER [KEYS]
set -eu
binary=$1
ending=$2
closer=$3
keys=${4:-}

XDG_STATE_HOME=$PWD/state
export XDG_STATE_HOME
. "$(dirname "$0")/window.sh"
start_window "$binary"
focus_window
xdotool key --delay 40 space Right space Down space Right Right space
if [ -n "$keys" ]; then
  # shellcheck disable=SC2086
  xdotool key --delay 40 $keys
fi
# A signal must not overtake the keys: wait until the program has stored
# both segments (its journal holds two lines) or saved them.
for _ in $(seq 200); do
  if [ -n "$keys" ]; then
    [ -s PIC.BAS ] && break
  elif [ "$(cat state/linesketch/session-*.BAS 2>/dev/null | wc -l)" -eq 2 ]; then
    break
  fi
  sleep 0.05
done
case "$ending" in
  Escape) xdotool key Escape ;;
  break) xdotool key ctrl+Pause ;;
  close) "$closer" "$window" ;;
  *) kill "-$ending" $program ;;
esac
report_exit
