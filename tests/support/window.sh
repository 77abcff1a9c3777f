# Sourced by the scripts that drive a window: what they all do first and last.

# Starts the command ("$@", linesketch and its options) in the background,
# its output in window.log, and waits up to 20 s for its window: sets
# $program and $window, or says that none appeared and exits 1.
start_window() {
  "$@" >window.log 2>&1 &
  program=$!
  trap 'kill -KILL $program 2>/dev/null || true' EXIT
  window=$(timeout 20 xdotool search --sync --name '^linesketch' | head -n 1)
  if [ -z "$window" ]; then
    echo "no linesketch window appeared"
    cat window.log >&2
    exit 1
  fi
}

# Gives the window the keyboard and lets it settle before keys are typed.
focus_window() {
  xdotool windowfocus --sync "$window"
  sleep 0.3
}

# Waits up to 10 s for the title to be none of those given, then prints it.
next_title() {
  for _ in $(seq 200); do
    title=$(xdotool getwindowname "$window")
    other=yes
    for left in "$@"; do
      [ "$title" = "$left" ] && other=no
    done
    [ $other = yes ] && break
    sleep 0.05
  done
  echo "$title"
}

# The title until the first key or click.
hinted_title="linesketch: F1 for help"

# Waits for linesketch to end and says how it exited, then what it wrote.
report_exit() {
  status=0
  wait $program || status=$?
  echo "linesketch exited with $status"
  cat window.log >&2
}
