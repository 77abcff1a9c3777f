#!/usr/bin/env bash
# The Windows program in a console (Wine's, on the X display in DISPLAY):
#   tests/windows/console.sh LINESKETCH.EXE FOLDER
# Ctrl+C at the console while the key script is read from it ends the read
# and the program, as SIGINT does on Linux; Ctrl+C while the window runs is
# the editor's break, which ends the program through its own ending and so
# keeps the unsaved segment; closing the console ends the program and loses
# nothing. Prints a line for each, and exits 1 for any that went wrong.
set -euo pipefail

exe=$1
cd "$2"
failed=0
# A program left running when this ends (a case gone wrong) goes with every
# other program of this Wine, so that nothing waits for it.
console_process=
trap '[ -z "$console_process" ] || ! kill -0 "$console_process" 2>/dev/null || wineserver -k' EXIT

# Runs linesketch with the options given in a console of its own (not
# through cmd, which would take the Ctrl+C for itself); sets $console to the
# console's window. status.txt gets the exit status.
start_console() {
  rm -f status.txt
  (
    status=0
    wineconsole "$exe" "$@" </dev/null >console.log 2>&1 || status=$?
    echo "$status" >status.txt
  ) >/dev/null 2>&1 &
  console_process=$!
  console=$(timeout 60 xdotool search --sync --onlyvisible --class conhost | head -n 1 || true)
  [ -n "$console" ] || { echo "FAILED: no console appeared for linesketch $*"; exit 1; }
}

# Sets $window to linesketch's window, waiting up to 60 s for it.
find_window() {
  window=$(timeout 60 xdotool search --sync --name '^linesketch' | head -n 1 || true)
  [ -n "$window" ] || { echo "FAILED: no linesketch window appeared"; exit 1; }
}

# Waits up to 20 s for FILE to have something in it.
wait_for() {
  for _ in $(seq 400); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# Gives the window the keyboard; it settles before keys come, as the Linux
# window's tests let it. Wine makes a window its foreground one, where
# Ctrl+C goes, only once it is clicked, as a user would click the console.
focus() {
  xdotool mousemove --window "$1" 10 10 click 1
  xdotool windowfocus --sync "$1"
  sleep 0.3
}

# Opens linesketch's window from a console of its own (start_console),
# types the keys given (xdotool's names) into it, then gives the console the
# keyboard. $before gets the kept drawings from before it started.
draw_from_console() {
  before=$(kept_drawings)
  start_console --window --scale 1
  find_window
  focus "$window"
  xdotool key "$@"
  focus "$console"
}

# Asks a window to close as a window manager's close button does.
close_window() {
  python3 - "$1" <<'EOF'
import ctypes
import sys

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.c_void_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = xlib.XOpenDisplay(None)
event = ClientMessage()
event.type = 33  # ClientMessage
event.window = int(sys.argv[1], 0)
event.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.format = 32
event.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
sent = xlib.XSendEvent(display, event.window, 0, 0, ctypes.byref(event))
xlib.XCloseDisplay(display)  # which sends it
sys.exit(0 if sent else 1)
EOF
  xlib_closed=$?
  return $xlib_closed
}

# The kept drawings in Wine's %LOCALAPPDATA%\linesketch, which Wine sets
# itself for each program.
kept_folder=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/linesketch
kept_drawings() {
  [ ! -d "$kept_folder" ] || find "$kept_folder" -name 'unsaved-*.BAS' | sort
}
# This Wine's C: drive is the build's own: what earlier runs left there
# (a killed run's journal, which the next start would keep) goes first.
rm -f "$kept_folder"/unsaved-*.BAS "$kept_folder"/session-*

# NAME, the exit status expected, and whether a new kept drawing must hold
# one segment (yes), must not be there (no), or holds one if it is there
# (maybe).
check() {
  local name=$1 expected=$2 keeps=$3
  if ! wait_for status.txt; then
    # It did not end: every program of this Wine goes, so that the next
    # case starts afresh.
    wineserver -k || true
  fi
  wait "$console_process" || true
  local status
  status=$(cat status.txt 2>/dev/null || echo none)
  local new
  new=$(comm -13 <(echo "$before") <(kept_drawings))
  if [ "$status" != "$expected" ]; then
    echo "FAILED: $name: the status is $status, not $expected"
    failed=1
  elif [ "$keeps" != no ] && [ "$(grep -c LINE $new 2>/dev/null)" != 1 ] &&
    { [ "$keeps" = yes ] || [ -n "$new" ]; }; then
    echo "FAILED: $name: no kept drawing of one segment (${new:-none})"
    failed=1
  else
    echo "ok: $name"
  fi
  [ "$keeps" = maybe ] || [ -z "$new" ] || rm -f $new
}

# 1. The key script read from the console: Ctrl+C ends the wait, and the
# program, at once; nothing was played, so no screenshot is written.
before=$(kept_drawings)
start_console --headless --keys - --screenshot shot.png
focus "$console"
xdotool key ctrl+c
check "Ctrl+C while the key script is read from the console ends the program" 0 no
if [ -e shot.png ]; then
  echo "FAILED: a screenshot was written, as if keys had been played"
  failed=1
fi

# 2. Ctrl+C at the console while the window runs is the editor's break.
draw_from_console space Right Right space
xdotool key ctrl+c
check "Ctrl+C at the console is the break, and the unsaved segment is kept" 0 yes

# 3. Closing the console. Windows tells the program (CTRL_CLOSE_EVENT),
# which then ends as Esc ends it; Wine 8 sends no such event and ends the
# program at once, as a kill would. Either way nothing is lost: a killed
# session's journal holds the segment, its lock went with it, and the next
# start keeps the journal as a drawing of its own.
draw_from_console space Left Left space
close_window "$console"
check "closing the console ends the program" 0 maybe
if [ -z "$(comm -13 <(echo "$before") <(kept_drawings))" ]; then
  journal=$(find "$kept_folder" -name 'session-*.BAS')
  if [ "$(grep -c LINE $journal 2>/dev/null)" != 1 ] ||
    [ -n "$(find "$kept_folder" -name 'session-*.lock')" ]; then
    echo "FAILED: the closed session left no journal of one segment, or its lock"
    failed=1
  else
    printf 'Idle\n' >idle.keys
    next=$(wine "$exe" --headless --keys idle.keys --keep-unsaved yes 2>&1 </dev/null | tr -d '\r')
    if [[ "$next" == "linesketch: 1 segment was not saved; kept in "*unsaved-*.BAS ]] &&
      [ "$(grep -c LINE $(kept_drawings) 2>/dev/null)" = 1 ]; then
      echo "ok: the closed session's journal is kept by the next start"
    else
      echo "FAILED: the next start said \"$next\""
      failed=1
    fi
  fi
fi
exit $failed
