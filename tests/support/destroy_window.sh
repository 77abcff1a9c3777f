#!/bin/sh
# Destroys a window as another program may, with no word to its owner first
# (XDestroyWindow), where a window manager's close button would ask.
#   destroy_window.sh WINDOW_ID
set -eu
exec xdotool windowclose "$1"
