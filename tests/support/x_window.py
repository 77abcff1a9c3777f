"""What the scripts that read a window take from libX11, through ctypes.

libX11 is on every display that runs the window, so that no module needs
installing. The errors name the script that runs (sys.argv[0]).
"""
import ctypes
import os
import sys

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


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


def fail(message):
    sys.exit(f"{os.path.basename(sys.argv[0])}: {message}")


def load(name, packages):
    """The shared library, or the packages that bring it named."""
    try:
        return ctypes.CDLL(name)
    except OSError:
        fail(f"{name} is not there (apt-get install {packages})")


def open_display(packages="libx11-6"):
    """libX11, its calls used here typed, and the display in DISPLAY."""
    x = load("libX11.so.6", packages)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        fail("cannot open the display")
    return x, display


def window_size(x, display, window):
    """The window's width and height, or None when there is no such window."""
    attributes = XWindowAttributes()
    if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        return None
    return attributes.width, attributes.height


def read_image(x, display, window, left, top, width, height):
    """What the window shows in that rectangle: a copy of the XImage's fields
    (its data pointer no longer valid) and its bytes, bytes_per_line a row."""
    pointer = x.XGetImage(display, window, left, top, width, height, ALL_PLANES, Z_PIXMAP)
    if not pointer:
        fail("cannot read the window")
    image = XImage.from_buffer_copy(pointer.contents)
    raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    x.XFree(image.data)
    x.XFree(pointer)
    return image, raw
