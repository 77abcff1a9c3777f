#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with the options
# given after the binary, prints the window's title, size hints and size, then
# ends it with Esc and says how it exited.
set -eu
binary=$1
shift

. "$(dirname "$0")/window.sh"
start_window "$binary" "$@"
echo "Title: $(xdotool getwindowname "$window")"
xprop -id "$window" WM_NORMAL_HINTS | grep 'minimum size' | sed 's/^[[:space:]]*//'
xdotool getwindowgeometry "$window" | grep Geometry | sed 's/^[[:space:]]*//'
xdotool windowfocus --sync "$window"
xdotool key Escape
report_exit
