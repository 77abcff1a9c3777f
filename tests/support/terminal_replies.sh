#!/bin/sh
# Runs linesketch --terminal PIC.BAS in a tmux server of its own, 80 x 24
# cells, and once the picture shows sends into the pane, as the terminal
# would, the raw bytes of each FILE in turn; the word pause instead of a
# file waits half a second, far longer than the Esc wait. Then it saves the
# picture as NEW.BAS (S n e w Enter) and ends with Esc; status.txt says the
# exit status. Unsaved drawings are kept under state/ here.
#   terminal_replies.sh BINARY FILE|pause...
set -eu
binary=$1
shift

rm -f status.txt NEW.BAS err.txt
socket="linesketch-replies-$$"
printf 'set -g status off\nset -g default-terminal tmux-256color\n' >tmux.conf
run() { tmux -L "$socket" -f tmux.conf "$@"; }
trap 'run kill-server 2>/dev/null || true' EXIT
run new-session -d -x 80 -y 24 \
  "XDG_STATE_HOME='$PWD/state' ASAN_OPTIONS=detect_leaks=0 '$binary' --terminal PIC.BAS 2>err.txt; echo \$? >status.txt; sleep 60"
pane=$(run list-panes -F '#{pane_id}' | head -n 1)

# Waits up to 20 s for a test to hold.
wait_until() {
  for _ in $(seq 400); do
    if eval "$1"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting until $1" >&2
  return 1
}

# The status line shows once the editor runs.
wait_until 'run capture-pane -p -t "$pane" | grep -q "Y:"'
for input in "$@"; do
  if [ "$input" = pause ]; then
    sleep 0.5
  else
    # A pasted buffer reaches the program byte for byte, however long.
    run load-buffer -b reply "$input"
    run paste-buffer -d -r -b reply -t "$pane"
  fi
done
for key in S n e w Enter; do
  run send-keys -t "$pane" "$key"
done
wait_until '[ -e NEW.BAS ] || [ -e status.txt ]'
run send-keys -t "$pane" Escape
wait_until '[ -s status.txt ]'
echo "linesketch exited with $(cat status.txt)"
