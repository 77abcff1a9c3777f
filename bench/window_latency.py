#!/usr/bin/env python3
"""How long a key takes to change the window's pixels in the X server.

    bench/window_latency.py [build/linesketch] [KEYS] [linesketch options...]

On a private Xvfb display of its own, presses the arrow keys through XTEST
(Right, Left, Right, ...), and for each waits for the window's damage and
reads back the one pixel that the key changes, until it shows the key's
colour. Prints the median and the 90th percentile from the press to that
pixel, for the program as it draws, and for it drawing every frame whole
(LINESKETCH_WHOLE_FRAMES=1), beside the goal.

Talks to X through libX11, libXtst and libXdamage themselves (ctypes), which
every display with xdotool has, so that no module needs installing.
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


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("rest", ctypes.c_char * 256),
    ]


def load(name):
    try:
        return ctypes.CDLL(name)
    except OSError:
        sys.exit(f"window_latency.py: {name} is not there (apt-get install xdotool libxdamage1)")


class Display:
    def __init__(self):
        x = self.x = load("libX11.so.6")
        self.xtst = load("libXtst.so.6")
        self.damage = load("libXdamage.so.1")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p,
                                                      ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_int)]
        self.damage.XDamageCreate.restype = ctypes.c_ulong
        self.damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                ctypes.c_ulong]
        self.display = x.XOpenDisplay(None)
        if not self.display:
            sys.exit("window_latency.py: cannot open the display")
        event_base = ctypes.c_int()
        error_base = ctypes.c_int()
        if not self.damage.XDamageQueryExtension(self.display, ctypes.byref(event_base),
                                                 ctypes.byref(error_base)):
            sys.exit("window_latency.py: the display has no DAMAGE extension")
        self.damage_notify = event_base.value  # XDamageNotify is the first event
        self.fd = x.XConnectionNumber(self.display)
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
        attributes = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, self.window, ctypes.byref(attributes)):
            sys.exit("window_latency.py: the window went")
        return attributes.width, attributes.height

    def pixels(self, x, y, width, height):
        """The window's pixels in that rectangle, rows of 32-bit words."""
        z_pixmap = 2
        pointer = self.x.XGetImage(self.display, self.window, x, y, width, height, 0xFFFFFFFF,
                                   z_pixmap)
        if not pointer:
            sys.exit("window_latency.py: cannot read the window")
        image = pointer.contents
        if image.bits_per_pixel != 32:
            sys.exit("window_latency.py: only 32-bit pixels are read")
        raw = ctypes.string_at(image.data, image.bytes_per_line * height)
        rows = [memoryview(raw)[row * image.bytes_per_line:row * image.bytes_per_line
                                + width * 4].cast("I").tolist() for row in range(height)]
        self.x.XFree(image.data)
        self.x.XFree(pointer)
        return rows


def find_window(program):
    found = subprocess.run(["timeout", "20", "xdotool", "search", "--sync", "--pid",
                            str(program.pid), "--name", "^linesketch"],
                           capture_output=True, text=True)
    lines = found.stdout.split()
    if not lines:
        sys.exit("window_latency.py: no linesketch window appeared")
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
                sys.exit("window_latency.py: Right changed nothing")
            settle(display)
            after = display.pixels(0, 0, width, height)
            changed = [(x, y) for y in range(height) for x in range(width)
                       if before[y][x] != after[y][x]]
            if not changed:
                sys.exit("window_latency.py: Right changed no pixel")
            x, y = min(changed, key=lambda p: (p[0] - width / 2) ** 2 + (p[1] - height / 2) ** 2)
            colour = {left: before[y][x], right: after[y][x]}
            samples = []
            for i in range(keys + WARM_UP):
                key = left if i % 2 == 0 else right
                started = time.perf_counter()
                display.press(key)
                while display.pixels(x, y, 1, 1)[0][0] != colour[key]:
                    if not display.wait_for_damage(5):
                        sys.exit("window_latency.py: a key never reached the window")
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
