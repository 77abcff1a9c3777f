#!/bin/sh
# Makes docs/terminal.png: linesketch --terminal in an 80 x 24 tmux, opening
# the house of docs/screen.keys, drawn from the pane by the tests' decoder.
#   docs/terminal.sh BUILD_DIRECTORY   (a build with the tests)
set -eu
build=$(realpath "$1")
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'tmux -L linesketch-docs kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
"$build/linesketch" --headless --keys "$docs/screen.keys"
printf 'set -g status off\nset -g default-terminal tmux-256color\n' >tmux.conf
tmux -L linesketch-docs -f tmux.conf new-session -d -x 80 -y 24 \
  "COLORTERM=truecolor '$build/linesketch' --terminal HOUSE.BAS; sleep 10"
sleep 1.5
tmux -L linesketch-docs send-keys Right Right Right Right Space Down Down Down
sleep 0.8
tmux -L linesketch-docs capture-pane -p -e >pane.txt
"$build/tests/support/terminal_picture" pane.txt 80 24 "$docs/terminal.png"
