#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY, types the save
# example, F12 and Esc with xdotool, and says how linesketch exited.
set -eu
binary=$1

. "$(dirname "$0")/window.sh"
start_window "$binary"
focus_window
xdotool key --delay 40 space Right Right Right Right Right Right Right Right space
xdotool key --delay 40 S p i c Return
sleep 0.5
xdotool key F12
sleep 0.5
xdotool key Escape
report_exit
