#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with the options
# given after the binary, presses Alt+Enter, then F12, printing the title
# after each; then writes what the window shows to window.ppm, prints the
# window's size, and ends it with Esc. Says how linesketch exited.
set -eu
binary=$1
shift

support=$(dirname "$0")
. "$support/window.sh"
start_window "$binary" "$@"
focus_window
xdotool key alt+Return
title=$(next_title "$hinted_title" linesketch)
echo "$title"
# The screenshot's title comes once the window has handled all before it.
xdotool key F12
next_title "$title"
pixels window.ppm
xdotool getwindowgeometry "$window" | grep Geometry | sed 's/^[[:space:]]*//'
xdotool key Escape
report_exit
