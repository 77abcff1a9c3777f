#!/usr/bin/env python3
"""Counts the windows mapped on the display while a command runs.

    window_maps.py COUNT_FILE COMMAND [ARGUMENT...]

Watches the root window's children through libX11 (x_window.py) from
before the command starts, and after each window mapped rewrites COUNT_FILE
with "windows mapped: N", so that the command itself can read how many it
has made appear so far. Exits with the command's status.
"""
import ctypes
import os
import select
import subprocess
import sys

from x_window import open_display

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: window_maps.py COUNT_FILE COMMAND [ARGUMENT...]")
    count_file = sys.argv[1]
    xlib, display = open_display()
    xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    # Selected in the server before the command can make a window.
    xlib.XSync(display, 0)
    mapped = 0

    def write_count():
        with open(count_file + ".new", "w") as out:
            out.write(f"windows mapped: {mapped}\n")
        os.replace(count_file + ".new", count_file)

    write_count()
    command = subprocess.Popen(sys.argv[2:])
    ended = os.pidfd_open(command.pid)
    event = ctypes.create_string_buffer(256)
    connection = xlib.XConnectionNumber(display)
    while True:
        while xlib.XPending(display):
            xlib.XNextEvent(display, event)
            if ctypes.c_int.from_buffer(event).value == MAP_NOTIFY:
                mapped += 1
                write_count()
        ready, _, _ = select.select([connection, ended], [], [])
        if ended in ready:
            sys.exit(command.wait())


main()
