#!/bin/sh
# Starts linesketch in a window on the display in DISPLAY with the options
# given before "--", then takes each step after it, waiting after each until
# the window's picture has changed and settled. A step is an xdotool command
# line, WINDOW standing for the window's id ("key ctrl+z", "mousemove --window
# WINDOW 200 100 click 3"), "save NAME", which writes what the window shows
# to NAME.ppm, or "title", which prints the window's title. Writes the last
# picture to window.ppm, prints the window's title, ends it with Esc and
# says how it exited. An option
# --env=NAME=VALUE goes into linesketch's environment instead.
#   window_steps.sh BINARY [OPTION...] -- STEP...
set -eu
binary=$1
shift
options=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case "$1" in
    --env=*) export "${1#--env=}" ;;
    *) options="$options $1" ;;
  esac
  shift
done
[ $# -gt 0 ] && shift

support=$(dirname "$0")
. "$support/window.sh"
# shellcheck disable=SC2086
start_window "$binary" $options
focus_window

# Waits up to 10 s until the window shows the same picture twice in a row,
# in settled.ppm.
settle() {
  wait_until_settled settled.ppm
  if [ $settled = no ]; then
    echo "the window never settled"
    exit 1
  fi
}

settle
for step in "$@"; do
  case "$step" in
    save\ *)
      cp settled.ppm "${step#save }.ppm"
      continue
      ;;
    title)
      echo "Title: $(xdotool getwindowname "$window")"
      continue
      ;;
  esac
  cp settled.ppm before.ppm
  # shellcheck disable=SC2046
  xdotool $(echo "$step" | sed "s/WINDOW/$window/g")
  wait_for_change before.ppm now.ppm
  if [ $changed = no ]; then
    echo "the window did not change after: $step"
    exit 1
  fi
  settle
done
cp settled.ppm window.ppm
echo "Title: $(xdotool getwindowname "$window")"
xdotool key Escape
report_exit
