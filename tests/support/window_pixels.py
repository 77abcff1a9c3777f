#!/usr/bin/env python3
"""Writes what a window shows, pixel for pixel, as a binary PPM file.

    window_pixels.py WINDOW_ID OUT.ppm

Reads the window with XGetImage through libX11 itself (x_window.py), which
every display that runs the window has, so that no screenshot tool is needed.
"""
import sys

from x_window import fail, open_display, read_image, window_size


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: window_pixels.py WINDOW_ID OUT.ppm")
    x, display = open_display()
    window = int(sys.argv[1], 0)
    size = window_size(x, display, window)
    if not size:
        fail("no such window")
    image, raw = read_image(x, display, window, 0, 0, *size)
    if image.bits_per_pixel != 32 or image.byte_order != 0:
        fail("only 32-bit least-significant-byte-first pixels are read")
    shifts = []
    for mask in (image.red_mask, image.green_mask, image.blue_mask):
        shift = 0
        while mask and not mask & 1:
            mask >>= 1
            shift += 1
        if mask != 0xFF or shift % 8:
            fail("only pixels with a byte for each colour are read")
        shifts.append(shift)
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
