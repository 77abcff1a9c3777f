#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with its unsaved
# drawings kept under state/ here and a screenshot asked for, draws two
# segments, and takes the display away as HOW says: server (the X server
# killed) or connection (xkill cuts the window's connection). Says how it
# exited.
# Run by scripts/with-xvfb:
#   scripts/with-xvfb sh window_display_lost.sh BINARY HOW
set -eu
binary=$1
how=$2

XDG_STATE_HOME=$PWD/state
export XDG_STATE_HOME
. "$(dirname "$0")/window.sh"
start_window "$binary" --screenshot shot.png
focus_window
xdotool key --delay 40 space Right space Down space Right Right space
# The display must not go before the keys have arrived: wait until the
# program has stored both segments (its journal holds two lines).
for _ in $(seq 200); do
  [ "$(cat state/linesketch/session-*.BAS 2>/dev/null | wc -l)" -eq 2 ] && break
  sleep 0.05
done
case "$how" in
  server)
    # The server is the other child of scripts/with-xvfb, which runs this.
    server=
    for process in /proc/[0-9]*; do
      [ "$(cat "$process/comm" 2>/dev/null)" = Xvfb ] || continue
      # The fourth field of stat is the parent (Xvfb's name has no space).
      [ "$(cut -d ' ' -f 4 "$process/stat")" = "$PPID" ] && server=${process#/proc/}
    done
    if [ -z "$server" ]; then
      echo "no Xvfb started by the parent of this script"
      exit 1
    fi
    kill -KILL "$server"
    ;;
  connection) xkill -id "$window" >/dev/null ;;
esac
report_exit
