#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with the options
# given after the binary, prints the window's names as X holds them (the
# legacy WM_NAME and the UTF-8 _NET_WM_NAME), then ends it with Esc and says
# how it exited.
set -eu
binary=$1
shift

. "$(dirname "$0")/window.sh"
start_window "$binary" "$@"
xprop -id "$window" WM_NAME _NET_WM_NAME
xdotool windowfocus --sync "$window"
xdotool key Escape
report_exit
