#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY, writes a
# screenshot with F12 and tries to save into a directory that is not there,
# printing the window's title after each and once it has gone back.
set -eu
binary=$1

. "$(dirname "$0")/window.sh"
# A message stands a second in the title instead of four.
LINESKETCH_TITLE_MS=1000
export LINESKETCH_TITLE_MS
start_window "$binary"
focus_window
xdotool key F12
# The first key takes the hint on the help from the title.
title=$(next_title "$hinted_title" linesketch)
echo "$title"
next_title "$title"
xdotool key --delay 40 S z z slash q Return
title=$(next_title linesketch)
echo "$title"
next_title "$title"
xdotool key Escape
report_exit
