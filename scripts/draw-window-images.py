#!/usr/bin/env python3
"""Draws the list pointer of the viewer's window as a PNG file.

The picture is stored with the window (src/window/resources/); run this
again only to change it. The window's icon is the program's own, drawn as an
SVG in data/icons/ and rendered by scripts/draw-icons.sh. Plain Python, no imaging library: each pixel is
sampled 4 x 4 times for smooth edges.
"""
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "window", "resources")


def write_png(path, size, pixels):
    rows = b"".join(b"\0" + bytes(v for px in pixels[y * size:(y + 1) * size] for v in px)
                    for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def render(size, shade):
    """shade(x, y) -> (r, g, b, a) or None, x and y from 0 to 1."""
    n = 4
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    c = shade((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3] > 0:
                pixels.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                               round(acc[2] / acc[3]), round(alpha * 255)))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def pointer(x, y):
    """A sword pointing up and to the left; the tip is the hot spot."""
    # Distance along and across the blade's axis, which runs from the tip at
    # the top left corner down to the pommel.
    x, y = x * 1.08, y * 1.08
    u = (x + y) / math.sqrt(2)
    v = (x - y) / math.sqrt(2)
    steel, edge, gold, grip, dark = (220, 224, 232, 255), (120, 126, 140, 255), \
        (214, 170, 40, 255), (110, 60, 25, 255), (20, 20, 20, 255)
    blade_end = 0.86
    if u < blade_end * 0.70:
        # Blade, widening from the tip.
        w = min(0.075, 0.02 + u * 0.35)
        if abs(v) <= w + 0.035:
            return dark if abs(v) > w else (steel if v < 0 else edge)
        return None
    if u < blade_end * 0.70 + 0.06:
        if abs(v) <= 0.26:
            return dark if abs(v) > 0.23 or u < blade_end * 0.70 + 0.015 or \
                u > blade_end * 0.70 + 0.045 else gold
        return None
    if u < 1.22:
        if abs(v) <= 0.075:
            return dark if abs(v) > 0.04 else grip
        return None
    if u < 1.34:
        if math.hypot(u - 1.28, v) <= 0.08:
            return dark if math.hypot(u - 1.28, v) > 0.05 else gold
    return None


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "ListPointer.png"), 32, render(32, pointer))
    return 0


if __name__ == "__main__":
    sys.exit(main())
