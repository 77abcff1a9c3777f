# Sourced by the scripts that drive a window: what they all do first and last.
# Those that read the window's pixels set $support to this folder first:
#   support=$(dirname "$0"); . "$support/window.sh"

# How long start_window waits for the window, in seconds.
window_seconds=20

# Waits up to $window_seconds for linesketch's window: sets $window, or says
# that none appeared (and what window.log holds) and exits 1.
find_window() {
  window=$(timeout "$window_seconds" xdotool search --sync --name '^linesketch' | head -n 1 ||
    true)
  if [ -z "$window" ]; then
    echo "no linesketch window appeared"
    [ ! -e window.log ] || cat window.log >&2
    exit 1
  fi
}

# Starts the command ("$@", linesketch and its options) in the background,
# its output in window.log, and waits for its window: sets $program and
# $window.
start_window() {
  "$@" >window.log 2>&1 &
  program=$!
  trap 'kill -KILL $program 2>/dev/null || true' EXIT
  find_window
}

# Starts linesketch (the binary and the options given) from a terminal of
# its own, so that Ctrl+Break asks for a key, its standard error in
# window.log, and waits for its window: sets $terminal (the terminal's
# process), $program (linesketch's) and $window.
start_window_in_terminal() {
  line=
  for word in "$@"; do
    line="$line '$word'"
  done
  script -qefc "$line 2>window.log" /dev/null >/dev/null 2>&1 </dev/null &
  terminal=$!
  trap 'kill -KILL $terminal 2>/dev/null || true' EXIT
  find_window
  program=$(xdotool getwindowpid "$window")
}

# Gives the window the keyboard and lets it settle before keys are typed.
focus_window() {
  xdotool windowfocus --sync "$window"
  sleep 0.3
}

# pixels FILE: writes what the window shows to FILE, a binary PPM file.
pixels() {
  python3 "${support:?set to the folder of window.sh}/window_pixels.py" "$window" "$1"
}

# wait_until_settled FILE [PAUSE]: writes what the window shows to FILE once
# it shows the same twice in a row, PAUSE seconds apart (0.1 unless given),
# trying 100 times; $settled says whether it did (yes or no).
wait_until_settled() {
  settled=no
  pixels "$1"
  for _ in $(seq 100); do
    sleep "${2:-0.1}"
    pixels again.ppm
    if cmp -s "$1" again.ppm; then
      settled=yes
      return 0
    fi
    mv again.ppm "$1"
  done
}

# wait_for_change BEFORE AFTER: writes what the window shows to AFTER until
# it differs from BEFORE, for up to 10 s; $changed says whether it did (yes
# or no).
wait_for_change() {
  changed=no
  for _ in $(seq 200); do
    pixels "$2"
    if ! cmp -s "$1" "$2"; then
      changed=yes
      return 0
    fi
    sleep 0.05
  done
}

# Presses Ctrl+Break once the picture has settled (before.ppm) and waits
# until the window shows the break's message (after.ppm), or says that it
# never showed and exits 1.
break_window() {
  wait_until_settled before.ppm
  xdotool key ctrl+Pause
  # The break changes nothing but its message, so a changed picture says the
  # program is asking for its key.
  wait_for_change before.ppm after.ppm
  if [ $changed = no ]; then
    echo "the break's message never showed"
    exit 1
  fi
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

# report_exit [PROCESS]: waits for linesketch (or the process given, which
# runs it) to end and says how it exited, then what it wrote.
report_exit() {
  status=0
  wait "${1:-$program}" || status=$?
  echo "linesketch exited with $status"
  cat window.log >&2
}
