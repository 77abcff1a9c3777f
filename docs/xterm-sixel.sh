#!/bin/sh
# Makes the README's picture of linesketch in xterm with sixel graphics
# (xterm -ti vt340), opening the house of docs/screen.keys, read from xterm's
# window on a private Xvfb display.
#   docs/xterm-sixel.png
#   docs/xterm-sixel.sh BUILD_DIRECTORY
set -eu
build=$(realpath "$1")
docs=$(cd "$(dirname "$0")" && pwd)
if [ "${LINESKETCH_OWN_DISPLAY:-}" != 1 ]; then
  LINESKETCH_OWN_DISPLAY=1 exec "$docs/../scripts/with-xvfb" "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/linesketch" --headless --keys "$docs/screen.keys"
# A window manager would frame xterm; a bare display shows it as it is.
xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*allowWindowOps: true' \
  -geometry 107x32 -title linesketch-xterm -bg black -fg grey \
  -e "$build/linesketch" --terminal --keep-unsaved=no HOUSE.BAS &
xterm=$!
trap 'kill $xterm 2>/dev/null || true; rm -rf "$work"' EXIT
window=$(timeout 20 xdotool search --sync --name '^linesketch' | head -n 1)
pixels() { python3 "$docs/../tests/support/window_pixels.py" "$window" "$1"; }
# The window, once it shows the same twice in a row.
wait_until_settled() {
  pixels "$1"
  for _ in $(seq 100); do
    sleep 0.2
    pixels settled.ppm
    cmp -s "$1" settled.ppm && return 0
    mv settled.ppm "$1"
  done
}
wait_until_settled start.ppm
xdotool mousemove --window "$window" 100 100 windowfocus --sync "$window"
xdotool key --delay 50 Right Right Right Down Down
wait_until_settled xterm.ppm
xdotool key Escape
wait "$xterm" || true
python3 "$docs/ppm-to-png.py" xterm.ppm "$docs/xterm-sixel.png"
echo "wrote $docs/xterm-sixel.png"
