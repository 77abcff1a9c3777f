#!/bin/sh
# Runs linesketch --terminal in a tmux server of its own, COLUMNS x ROWS
# cells, types KEYS (tmux key names, one argument), captures the pane with
# its colours into pane.txt, then ends the program as ENDING says (Escape,
# TERM, HUP, break, break-TERM and break-HUP: the signal as soon as the break
# asks for a key, or pause-TERM and pause-HUP: the signal once the break's
# short pause is over and it waits for a key) and writes what the terminal was left in: stty-before.txt,
# stty-after.txt, alternate.txt (1 while the alternate screen is still on),
# title-after.txt (the pane's title, which the shell set to "the user's
# title" before the start), mouse-during.txt and mouse-after.txt (which of
# tmux's mouse modes the program had on before the ending, and left on:
# any, button, SGR), status.txt (the exit status). Unsaved drawings
# are kept under state/ here. ENDING KILL kills it with SIGKILL, so that
# nothing of the terminal is given back and status.txt says 137.
#   terminal_session.sh BINARY COLUMNS ROWS KEYS ENDING
set -eu
binary=$1
columns=$2
rows=$3
keys=$4
ending=$5

rm -f status.txt stty-before.txt stty-after.txt pane.txt alternate.txt title-after.txt err.txt \
  mouse-during.txt mouse-after.txt
socket="linesketch-test-$$"
printf 'set -g status off\nset -g default-terminal tmux-256color\n' >tmux.conf
run() { tmux -L "$socket" -f tmux.conf "$@"; }
trap 'run kill-server 2>/dev/null || true' EXIT
run new-session -d -x "$columns" -y "$rows" \
  "printf '\\033]2;%s\\007' \"the user's title\"; stty -a >stty-before.txt; COLORTERM=truecolor XDG_STATE_HOME='$PWD/state' ASAN_OPTIONS=detect_leaks=0 '$binary' --terminal 2>err.txt; echo \$? >status.txt; stty -a >stty-after.txt; sleep 60"
pane=$(run list-panes -F '#{pane_id}' | head -n 1)

# Waits up to 10 s for a file the pane's shell writes.
wait_for() {
  for _ in $(seq 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  echo "timed out waiting for $1" >&2
  return 1
}
# Waits until the pane has shown the same picture twice in a row.
settle() {
  previous=
  for _ in $(seq 100); do
    sleep 0.1
    current=$(run capture-pane -p -e -t "$pane" | cksum)
    [ "$current" = "$previous" ] && return 0
    previous=$current
  done
}

wait_for stty-before.txt
settle
for key in $keys; do
  run send-keys -t "$pane" "$key"
  sleep 0.02
done
settle
run capture-pane -p -e -t "$pane" >pane.txt
mouse_modes='#{mouse_any_flag} #{mouse_button_flag} #{mouse_sgr_flag}'
run display -p -t "$pane" "$mouse_modes" >mouse-during.txt
program() { pgrep -P "$(run display -p -t "$pane" '#{pane_pid}')"; }
# Waits up to 10 s for the pane to show the break's question.
wait_for_question() {
  for _ in $(seq 200); do
    run capture-pane -p -t "$pane" | grep -q "Hit any key to return to system" && return 0
    sleep 0.05
  done
  echo "timed out waiting for the break's question" >&2
  return 1
}
case "$ending" in
  Escape) run send-keys -t "$pane" Escape ;;
  break)
    run send-keys -t "$pane" C-c
    wait_for_question
    # A key in the short pause after the question is taken for part of the
    # break and dropped: press again until one answers.
    for _ in $(seq 50); do
      run send-keys -t "$pane" x
      for _ in $(seq 4); do
        [ -s status.txt ] && break 2
        sleep 0.05
      done
    done
    ;;
  break-*)
    run send-keys -t "$pane" C-c
    wait_for_question
    kill "-${ending#break-}" "$(program)"
    ;;
  pause-*)
    run send-keys -t "$pane" C-c
    wait_for_question
    sleep 1
    kill "-${ending#pause-}" "$(program)"
    ;;
  *) kill "-$ending" "$(program)" ;;
esac
wait_for status.txt
wait_for stty-after.txt
run display -p -t "$pane" '#{alternate_on}' >alternate.txt
run display -p -t "$pane" '#{pane_title}' >title-after.txt
run display -p -t "$pane" "$mouse_modes" >mouse-after.txt
echo "linesketch exited with $(cat status.txt)"
