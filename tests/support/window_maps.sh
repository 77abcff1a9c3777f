#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with the options
# given after the binary, and once its first picture has settled prints how
# many windows were mapped on the display until then (a window made twice
# flashes on the desktop). Ends it with Esc and says how it exited.
#   window_maps.sh BINARY [OPTION...]
set -eu
here=$(dirname "$0")
if [ "${WINDOW_MAPS_COUNTING:-}" != 1 ]; then
  WINDOW_MAPS_COUNTING=1 exec python3 "$here/window_maps.py" maps.txt /bin/sh "$0" "$@"
fi
binary=$1
shift

support=$here
. "$support/window.sh"
start_window "$binary" "$@"
# The first picture, once it shows the same twice in a row.
wait_until_settled settled.ppm
cat maps.txt
xdotool windowfocus --sync "$window"
xdotool key Escape
report_exit
