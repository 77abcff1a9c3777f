#!/usr/bin/env python3
"""Writes a binary PPM (P6) file as an RGB PNG, with no module to install.

    docs/ppm-to-png.py IN.ppm OUT.png
"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    with open(sys.argv[1], "rb") as ppm:
        words = []
        while len(words) < 4:
            line = ppm.readline()
            if not line.startswith(b"#"):
                words += line.split()
        if words[0] != b"P6" or words[3] != b"255":
            sys.exit(f"{sys.argv[1]}: not an 8-bit binary PPM")
        width, height = int(words[1]), int(words[2])
        rgb = ppm.read(width * height * 3)
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(sys.argv[2], "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n")
        png.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        png.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        png.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
