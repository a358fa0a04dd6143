"""Draws Xaltep's icon, a padlock, as the PNGs beside this script: one per
size that goes into xaltep.ico (16, 32, 48 and 256 pixels), each drawn at
its own size so that the small ones stay sharp. The build makes the .ico
from them with icotool. Run it again after changing the drawing:
    python3 res/icon/draw_icon.py
Only the standard library; the bytes depend on nothing but this file."""

import os
import struct
import zlib

SHACKLE = (125, 133, 145)
BODY = (224, 165, 38)
RIM = (160, 108, 12)
KEYHOLE = (59, 42, 18)


def shape(x, y):
    """The colour at a point of the unit square, or None where it is clear."""
    # The keyhole: a round top and a slot below it, cut into the body.
    if (x - 0.5) ** 2 + (y - 0.63) ** 2 <= 0.075 ** 2 or (abs(x - 0.5) <= 0.035 and 0.63 <= y <= 0.82):
        return KEYHOLE
    # The body: a rectangle with round corners, with a darker rim.
    left, right, top, bottom, corner = 0.14, 0.86, 0.44, 0.94, 0.09
    cx = min(max(x, left + corner), right - corner)
    cy = min(max(y, top + corner), bottom - corner)
    inside = (x - cx) ** 2 + (y - cy) ** 2
    if left <= x <= right and top <= y <= bottom and inside <= corner**2:
        edge = corner - inside**0.5 if inside > 0 else min(x - left, right - x, y - top, bottom - y)
        return RIM if edge < 0.04 else BODY
    # The shackle: half a ring over the body, with its two legs.
    ring = ((x - 0.5) ** 2 + (y - 0.38) ** 2) ** 0.5 if y <= 0.38 else abs(x - 0.5)
    if 0.16 <= ring <= 0.27 and y <= 0.5:
        return SHACKLE
    return None


def draw(size, samples=4):
    """RGBA rows, each pixel the mean of samples x samples points."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = shape((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if colour:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            row += bytes((r // a, g // a, b // a, 255 * a // samples**2)) if a else bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    """A PNG of 8-bit RGBA, with no chunk that carries a time or a name."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
for size in (16, 32, 48, 256):
    with open(os.path.join(here, "xaltep-%d.png" % size), "wb") as out:
        out.write(png(size, draw(size)))
