#!/bin/sh
# Measures what linesketch costs in a terminal while the user thinks: it runs
# in a tmux of its own, 80 x 24, left without keys; prints the share of one
# core it used and how often it woke meanwhile, from /proc.
#   bench/idle_terminal.sh [build/linesketch] [seconds]
set -eu
binary=$(realpath "${1:-build/linesketch}")
seconds=${2:-10}
socket="linesketch-idle-$$"
workdir=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$workdir"' EXIT
printf 'set -g status off\n' >"$workdir/tmux.conf"
tmux -L "$socket" -f "$workdir/tmux.conf" new-session -d -x 80 -y 24 \
  "cd '$workdir' && exec '$binary' --terminal"
sleep 1
# The pane runs linesketch itself.
program=$(tmux -L "$socket" display -p '#{pane_pid}')

. "$(dirname "$0")/idle.sh"
measure_idle terminal "$program" "$seconds"
tmux -L "$socket" send-keys Escape
