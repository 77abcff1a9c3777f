#!/bin/sh
# Makes the README's picture of linesketch in xterm with sixel graphics
# (xterm -ti vt340), opening the house of docs/screen.keys, read from xterm's
# window on a private Xvfb display.
#   docs/xterm-sixel.png
#   docs/xterm-sixel.sh BUILD_DIRECTORY
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
. "$docs/picture.sh"
on_own_display "$@"
"$build/linesketch" --headless --keys "$docs/screen.keys"
# A window manager would frame xterm; a bare display shows it as it is.
xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*allowWindowOps: true' \
  -geometry 107x32 -title linesketch-xterm -bg black -fg grey \
  -e "$build/linesketch" --terminal --keep-unsaved=no HOUSE.BAS &
xterm=$!
trap 'kill $xterm 2>/dev/null || true; rm -rf "$work"' EXIT
find_window
# The window, once it shows the same twice in a row, 0.2 s apart.
wait_until_settled start.ppm 0.2
xdotool mousemove --window "$window" 100 100 windowfocus --sync "$window"
xdotool key --delay 50 Right Right Right Down Down
wait_until_settled xterm.ppm 0.2
xdotool key Escape
wait "$xterm" || true
write_png xterm.ppm xterm-sixel.png
