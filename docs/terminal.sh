#!/bin/sh
# Makes the README's pictures of linesketch --terminal, drawn from tmux panes
# by the tests' decoder, each opening the house of docs/screen.keys:
#   docs/terminal.png          80 x 24, a segment being drawn (compact cells)
#   docs/terminal-100x30.png   100 x 30, after Ctrl+C (compact cells)
#   docs/terminal-160x50.png   160 x 50, the save prompt (half cells)
#   docs/terminal-help.png     100 x 30, the keys' help over the picture (F1)
#   docs/terminal.sh BUILD_DIRECTORY   (a build with the tests)
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
. "$docs/picture.sh"
work_in_folder
"$build/linesketch" --headless --keys "$docs/screen.keys"
printf 'set -g status off\nset -g default-terminal tmux-256color\n' >tmux.conf

# Each picture in a tmux server of its own.
run() { tmux -L "linesketch-docs-$columns" -f tmux.conf "$@"; }

# Waits until the pane shows the same picture twice in a row.
settle() {
  previous=
  for _ in $(seq 100); do
    sleep 0.1
    current=$(run capture-pane -p -e | cksum)
    [ "$current" = "$previous" ] && return 0
    previous=$current
  done
}

# picture COLUMNS ROWS OUT KEYS...: the pane after the keys (tmux key names).
picture() {
  columns=$1
  rows=$2
  out=$3
  shift 3
  run new-session -d -x "$columns" -y "$rows" \
    "COLORTERM=truecolor '$build/linesketch' --terminal --keep-unsaved=no HOUSE.BAS; sleep 10"
  settle
  for key in "$@"; do
    run send-keys "$key"
  done
  settle
  run capture-pane -p -e >pane.txt
  "$build/tests/support/terminal_picture" pane.txt "$columns" "$rows" "$docs/$out"
  run kill-server
}

picture 80 24 terminal.png Right Right Right Right Space Down Down Down
picture 100 30 terminal-100x30.png Right Right Space C-c
picture 160 50 terminal-160x50.png Right Right S h o u s e 2
picture 100 30 terminal-help.png Right Right Space Down F1
