#!/usr/bin/env bash
# The Windows program's window under Wine, on the X display in DISPLAY:
#   tests/windows/window.sh LINESKETCH.EXE KEY_SCRIPT_FOLDER
# Opens the window at twice the size with square pixels, types a segment,
# takes the window's screenshot (F12) and reads what the window shows. The
# screenshot must be the headless run's screen for the same keys, byte for
# byte, and the window must show that screen, each pixel a 2 x 2 block (the
# cursor's marker, which no screen holds, left out).
# Prints one line that says so, or what differs, and exits 1 for the latter.
set -euo pipefail

exe=$1
folder=$2
support=$(cd "$(dirname "$0")/../support" && pwd)
. "$support/window.sh"
# Wine can take longer than Linux to open the window.
window_seconds=60
cd "$folder"

# Idle: the pass that follows the last key, as the window has it by F12.
printf 'Right*2 Space Right*3 Up Space Idle\n' >window.keys
timeout 60 wine "$exe" --headless --keys window.keys --screenshot headless.png </dev/null

start_window wine "$exe" --window --scale 2 --square-pixels --plain-cursor --keep-unsaved no
focus_window
xdotool key Right Right space Right Right Right Up space F12
# The screenshot comes once the window has handled every key before it.
for _ in $(seq 200); do
  [ -s linesketch-001.png ] && break
  sleep 0.05
done
pixels window.ppm
xdotool key Escape
status=0
wait $program || status=$?
trap - EXIT
if [ "$status" -ne 0 ]; then
  echo "linesketch exited with $status"
  cat window.log >&2
  exit 1
fi
if [ ! -s linesketch-001.png ]; then
  echo "F12 wrote no screenshot"
  cat window.log >&2
  exit 1
fi
if ! cmp -s linesketch-001.png headless.png; then
  echo "the window's screenshot differs from the headless run's"
  exit 1
fi
python3 - linesketch-001.png window.ppm <<'EOF'
import struct
import sys
import zlib


def palette_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 3, "an 8-bit palette PNG"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    rows, previous, stride = [], bytearray(width), width + 1
    for y in range(height):
        kind, row = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            a = row[x - 1] if x else 0
            b = previous[x]
            c = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        previous = row
    return width, height, [[palette[i] for i in row] for row in rows]


def ppm(path):
    data = open(path, "rb").read()
    magic, width, height, maximum, pixels = data.split(maxsplit=4)
    assert magic == b"P6" and maximum == b"255"
    width, height = int(width), int(height)
    return width, height, [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
                            for x in range(width)] for y in range(height)]


width, height, screen = palette_png(sys.argv[1])
shown_width, shown_height, shown = ppm(sys.argv[2])
if (shown_width, shown_height) != (2 * width, 2 * height):
    sys.exit(f"the window is {shown_width} x {shown_height}, not {2 * width} x {2 * height}")
wrong = [(x, y) for y in range(shown_height) for x in range(shown_width)
         if shown[y][x] != screen[y // 2][x // 2]]
if wrong:
    sys.exit(f"{len(wrong)} of the window's pixels differ from the screen, the first at {wrong[0]}")
print("the window shows the headless run's screen, each pixel a 2 x 2 block")
EOF
