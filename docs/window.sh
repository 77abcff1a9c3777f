#!/bin/sh
# Makes the README's first picture: the window at scale 2 after the keys of
# docs/screen.keys are typed into it, read from the window on a private Xvfb
# display.
#   docs/window.png
#   docs/window.sh BUILD_DIRECTORY
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
. "$docs/picture.sh"
on_own_display "$@"
# The key script as xdotool's key names, one a line: the words docs/screen.keys
# uses (named keys, single characters, quoted text, counts).
python3 - "$docs/screen.keys" >keys.txt <<'PYTHON'
import re
import sys

names = {"left": "Left", "right": "Right", "up": "Up", "down": "Down", "space": "space",
         "enter": "Return", "esc": "Escape", "backspace": "BackSpace", "tab": "Tab"}
for line in open(sys.argv[1]):
    for word in re.findall(r'"[^"]*"(?:\*\d+)?|[^\s"]+', line.split("#", 1)[0]):
        word, _, count = word.partition("*")
        keys = list(word[1:-1]) if word.startswith('"') else [names.get(word.lower(), word)]
        keys = [names["space"] if key == " " else key for key in keys]
        print("\n".join(keys * int(count or 1)))
PYTHON
start_window "$build/linesketch" --window --scale 2 --keep-unsaved=no
focus_window
# The window, once it shows the same twice in a row.
wait_until_settled start.ppm
# shellcheck disable=SC2046 # one argument a key
xdotool key --delay 15 $(cat keys.txt)
# The save writes HOUSE.BAS last; then the screen says so.
for _ in $(seq 200); do
  [ -s HOUSE.BAS ] && break
  sleep 0.05
done
wait_until_settled window.ppm
xdotool key Escape
wait "$program" || true
write_png window.ppm window.png
