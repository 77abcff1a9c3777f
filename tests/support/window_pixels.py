#!/usr/bin/env python3
"""Writes what a window shows, pixel for pixel, as a binary PPM file.

    window_pixels.py WINDOW_ID OUT.ppm

Reads the window with XGetImage through libX11 itself, which every display
that runs the window has, so that no screenshot tool is needed.
"""
import ctypes
import sys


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
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


class XWindowAttributes(ctypes.Structure):
    # The leading fields, and room for the rest.
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("rest", ctypes.c_char * 256),
    ]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: window_pixels.py WINDOW_ID OUT.ppm")
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("window_pixels.py: cannot open the display")
    window = int(sys.argv[1], 0)
    attributes = XWindowAttributes()
    if not xlib.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        sys.exit("window_pixels.py: no such window")
    z_pixmap = 2
    pointer = xlib.XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                             0xFFFFFFFF, z_pixmap)
    if not pointer:
        sys.exit("window_pixels.py: cannot read the window")
    image = pointer.contents
    if image.bits_per_pixel != 32 or image.byte_order != 0:
        sys.exit("window_pixels.py: only 32-bit least-significant-byte-first pixels are read")
    shifts = []
    for mask in (image.red_mask, image.green_mask, image.blue_mask):
        shift = 0
        while mask and not mask & 1:
            mask >>= 1
            shift += 1
        if mask != 0xFF or shift % 8:
            sys.exit("window_pixels.py: only pixels with a byte for each colour are read")
        shifts.append(shift)
    raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    rgb = bytearray(image.width * image.height * 3)
    for y in range(image.height):
        row = raw[y * image.bytes_per_line:y * image.bytes_per_line + image.width * 4]
        out = memoryview(rgb)[y * image.width * 3:(y + 1) * image.width * 3]
        # Each colour is one byte of the word: every fourth byte from it.
        for channel, shift in enumerate(shifts):
            out[channel::3] = row[shift // 8::4]
    with open(sys.argv[2], "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (image.width, image.height))
        out.write(rgb)


main()
