#!/bin/sh
# Runs linesketch --terminal in a real terminal's window on the display in
# DISPLAY: xterm as a VT340 (sixel graphics) or mlterm, COLUMNS x ROWS
# cells, on a background of its own (#204060) that no colour of the
# picture is. Once the program has named the window and the picture has
# settled, types the KEYs (xdotool's key names), writes what the window
# shows once it settles again to window.ppm (the start to start.ppm), ends
# the program with Esc and says how it exited. Unsaved drawings are kept
# under state/ here.
#   terminal_window.sh BINARY xterm|mlterm COLUMNS ROWS KEY...
set -eu
binary=$1
terminal=$2
columns=$3
rows=$4
shift 4

support=$(cd "$(dirname "$0")" && pwd)
. "$support/window.sh"
rm -f status.txt window.ppm start.ppm
run="XDG_STATE_HOME='$PWD/state' ASAN_OPTIONS=detect_leaks=0 '$binary' --terminal 2>err.txt; \
echo \$? >status.txt"
case "$terminal" in
  xterm)
    xterm -ti vt340 -geometry "${columns}x$rows" -title real-terminal -bg '#204060' -fg grey \
      -e sh -c "$run" &
    ;;
  mlterm)
    mlterm --sbmod=none --geometry "${columns}x$rows" --title real-terminal --bg '#204060' \
      --fg grey -e sh -c "$run" &
    ;;
  *)
    echo "terminal_window.sh: no terminal $terminal" >&2
    exit 2
    ;;
esac
emulator=$!
trap 'kill $emulator 2>/dev/null || true' EXIT
# The program names the window once it has taken the terminal.
find_window
wait_until_settled start.ppm 0.3
xdotool mousemove --window "$window" 20 20 windowfocus --sync "$window"
for key in "$@"; do
  xdotool key "$key"
  sleep 0.05
done
wait_until_settled window.ppm 0.3
xdotool key Escape
for _ in $(seq 200); do
  [ -s status.txt ] && break
  sleep 0.05
done
echo "linesketch exited with $(cat status.txt 2>/dev/null || echo nothing)"
