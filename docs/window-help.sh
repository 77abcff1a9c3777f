#!/bin/sh
# Makes the README's picture of the window's help (F1) over the house of
# docs/screen.keys, read from the window on a private Xvfb display:
#   docs/window-help.png
#   docs/window-help.sh BUILD_DIRECTORY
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
. "$docs/../tests/support/window.sh"
start_window "$build/linesketch" --window --scale 2 --keep-unsaved=no HOUSE.BAS
focus_window
pixels() { python3 "$docs/../tests/support/window_pixels.py" "$window" "$1"; }
# The picture, once it shows the same twice in a row; then the help over it.
wait_until_settled() {
  pixels "$1"
  for _ in $(seq 100); do
    sleep 0.1
    pixels settled.ppm
    cmp -s "$1" settled.ppm && return 0
    mv settled.ppm "$1"
  done
}
wait_until_settled picture.ppm
xdotool key F1
for _ in $(seq 200); do
  pixels help.ppm
  cmp -s picture.ppm help.ppm || break
  sleep 0.05
done
wait_until_settled help.ppm
xdotool key Escape
xdotool key Escape
wait "$program" || true
python3 - help.ppm "$docs/window-help.png" <<'PYTHON'
import struct
import sys
import zlib

with open(sys.argv[1], "rb") as ppm:
    magic, width, height, _ = ppm.readline(), *map(int, ppm.readline().split()), ppm.readline()
    rgb = ppm.read()
rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


with open(sys.argv[2], "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n")
    png.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
    png.write(chunk(b"IDAT", zlib.compress(rows, 9)))
    png.write(chunk(b"IEND", b""))
PYTHON
echo "wrote $docs/window-help.png"
