#!/usr/bin/env python3
"""How long a key takes to change the window's pixels in the X server.

    bench/window_latency.py [build/linesketch] [KEYS] [linesketch options...]

On a private Xvfb display of its own, presses the arrow keys through XTEST
(Right, Left, Right, ...), and for each waits for the window's damage and
reads back the one pixel that the key changes, until it shows the key's
colour. Prints the median and the 90th percentile from the press to that
pixel, for the program as it draws, and for it drawing every frame whole
(LINESKETCH_WHOLE_FRAMES=1), beside the goal.

Talks to X through libX11 (the tests' x_window.py), libXtst and libXdamage
themselves (ctypes), which every display with xdotool has, so that no module
needs installing.
"""
import ctypes
import os
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GOAL = "median <= 1.0 ms, p90 <= 1.5 ms"
BEFORE = "median 3.4 ms, p90 3.9 ms (every frame whole, through SDL's renderer)"
WARM_UP = 10
PACKAGES = "xdotool libxdamage1"

sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from x_window import fail, load, open_display, read_image, window_size  # noqa: E402


class Display:
    def __init__(self):
        self.x, self.display = open_display(PACKAGES)
        self.xtst = load("libXtst.so.6", PACKAGES)
        self.damage = load("libXdamage.so.1", PACKAGES)
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p,
                                                      ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_int)]
        self.damage.XDamageCreate.restype = ctypes.c_ulong
        self.damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                ctypes.c_ulong]
        event_base = ctypes.c_int()
        error_base = ctypes.c_int()
        if not self.damage.XDamageQueryExtension(self.display, ctypes.byref(event_base),
                                                 ctypes.byref(error_base)):
            fail("the display has no DAMAGE extension")
        self.damage_notify = event_base.value  # XDamageNotify is the first event
        self.fd = self.x.XConnectionNumber(self.display)
        self.event = ctypes.create_string_buffer(256)

    def watch(self, window):
        report_non_empty = 3  # one event until the damage is subtracted
        self.window = window
        self.damage_handle = self.damage.XDamageCreate(self.display, window, report_non_empty)
        self.x.XFlush(self.display)

    def keycode(self, name):
        return self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))

    def press(self, keycode):
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 0, 0)
        self.x.XFlush(self.display)

    def wait_for_damage(self, seconds):
        """True once the window has new damage, which is then taken away."""
        end = time.perf_counter() + seconds
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, self.event)
                if ctypes.c_int.from_buffer(self.event).value == self.damage_notify:
                    self.damage.XDamageSubtract(self.display, self.damage_handle, 0, 0)
                    return True
            left = end - time.perf_counter()
            if left <= 0:
                return False
            select.select([self.fd], [], [], left)

    def size(self):
        size = window_size(self.x, self.display, self.window)
        if not size:
            fail("the window went")
        return size

    def pixels(self, x, y, width, height):
        """The window's pixels in that rectangle, rows of 32-bit words."""
        image, raw = read_image(self.x, self.display, self.window, x, y, width, height)
        if image.bits_per_pixel != 32:
            fail("only 32-bit pixels are read")
        return [memoryview(raw)[row * image.bytes_per_line:row * image.bytes_per_line
                                + width * 4].cast("I").tolist() for row in range(height)]


def find_window(program):
    found = subprocess.run(["timeout", "20", "xdotool", "search", "--sync", "--pid",
                            str(program.pid), "--name", "^linesketch"],
                           capture_output=True, text=True)
    lines = found.stdout.split()
    if not lines:
        fail("no linesketch window appeared")
    window = int(lines[0])
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True)
    return window


def settle(display, seconds=0.3):
    """Waits until no damage has come for a while."""
    while display.wait_for_damage(seconds):
        pass


def percentile(samples, share):
    ordered = sorted(samples)
    return ordered[int(share * (len(ordered) - 1))]


def measure(binary, keys, options, whole_frames):
    environment = dict(os.environ)
    environment.pop("LINESKETCH_WHOLE_FRAMES", None)
    if whole_frames:
        environment["LINESKETCH_WHOLE_FRAMES"] = "1"
    with tempfile.TemporaryDirectory() as workdir:
        program = subprocess.Popen([binary, *options], cwd=workdir, env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            display = Display()
            display.watch(find_window(program))
            settle(display)
            right, left = display.keycode("Right"), display.keycode("Left")
            # The pixel nearest the centre that the first Right changes: the
            # cursor's, not the status line's.
            width, height = display.size()
            before = display.pixels(0, 0, width, height)
            display.press(right)
            if not display.wait_for_damage(5):
                fail("Right changed nothing")
            settle(display)
            after = display.pixels(0, 0, width, height)
            changed = [(x, y) for y in range(height) for x in range(width)
                       if before[y][x] != after[y][x]]
            if not changed:
                fail("Right changed no pixel")
            x, y = min(changed, key=lambda p: (p[0] - width / 2) ** 2 + (p[1] - height / 2) ** 2)
            colour = {left: before[y][x], right: after[y][x]}
            samples = []
            for i in range(keys + WARM_UP):
                key = left if i % 2 == 0 else right
                started = time.perf_counter()
                display.press(key)
                while display.pixels(x, y, 1, 1)[0][0] != colour[key]:
                    if not display.wait_for_damage(5):
                        fail("a key never reached the window")
                if i >= WARM_UP:
                    samples.append((time.perf_counter() - started) * 1000)
                settle(display, 0.005)
        finally:
            subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
            try:
                program.wait(5)
            except subprocess.TimeoutExpired:
                program.kill()
    return percentile(samples, 0.5), percentile(samples, 0.9)


def main():
    if os.environ.get("LINESKETCH_OWN_DISPLAY") != "1":
        # A full HD desktop, where scale 4 (1280 x 960) fits.
        environment = dict(os.environ, LINESKETCH_OWN_DISPLAY="1",
                           XVFB_SCREEN=os.environ.get("XVFB_SCREEN", "1920x1080x24"))
        with_xvfb = os.path.join(HERE, "..", "scripts", "with-xvfb")
        os.execve(with_xvfb, [with_xvfb, sys.executable, os.path.abspath(__file__),
                              *sys.argv[1:]], environment)
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/linesketch")
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    options = sys.argv[3:] or ["--scale", "4"]
    shown = " ".join(options)
    median, p90 = measure(binary, keys, options, whole_frames=False)
    whole_median, whole_p90 = measure(binary, keys, options, whole_frames=True)
    print(f"window key to changed pixel in the X server ({shown}, {keys} keys): "
          f"median {median:.2f} ms, p90 {p90:.2f} ms")
    print(f"  every frame whole (LINESKETCH_WHOLE_FRAMES=1): "
          f"median {whole_median:.2f} ms, p90 {whole_p90:.2f} ms")
    print(f"  goal: {GOAL}; before: {BEFORE}")


main()
