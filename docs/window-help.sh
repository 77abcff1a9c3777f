#!/bin/sh
# Makes the README's picture of the window's help (F1) over the house of
# docs/screen.keys, read from the window on a private Xvfb display:
#   docs/window-help.png
#   docs/window-help.sh BUILD_DIRECTORY
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
. "$docs/picture.sh"
on_own_display "$@"
"$build/linesketch" --headless --keys "$docs/screen.keys"
start_window "$build/linesketch" --window --scale 2 --keep-unsaved=no HOUSE.BAS
focus_window
# The picture, once it shows the same twice in a row; then the help over it.
wait_until_settled picture.ppm
xdotool key F1
wait_for_change picture.ppm help.ppm
wait_until_settled help.ppm
xdotool key Escape
xdotool key Escape
wait "$program" || true
write_png help.ppm window-help.png
