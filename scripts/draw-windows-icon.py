#!/usr/bin/env python3
"""Packs the program's PNG icons (data/icons/hicolor/NxN/apps/ID.png) into the Windows icon
data/icons/windows/battlelog.ico that both executables and the installer carry: 16 to 64 pixels
as 32-bit bitmaps with their masks, which every Windows and NSIS read, and 256 pixels as PNG.
Run by scripts/draw-icons.sh; commit the icon with the PNG files."""
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
NAME = "io.github.battlelogviewer.BattleLogViewer"
BITMAP_SIZES = [16, 24, 32, 48, 64]
PNG_SIZE = 256


def read_png(data):
    """The pixels of an 8-bit RGBA (or RGB) PNG without interlace: rows of RGBA bytes."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, colour = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unsupported PNG"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        if channels == 3:
            line = bytearray(b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        rows.append(bytes(line))
    return width, height, rows


def bitmap(width, height, rows):
    """A DIB of the icon directory: BGRA bottom-up, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(
        bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
        for row in reversed(rows))
    mask_stride = ((width + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(width):
            if row[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def main():
    images = []
    for size in BITMAP_SIZES:
        png = (ROOT / f"data/icons/hicolor/{size}x{size}/apps/{NAME}.png").read_bytes()
        width, height, rows = read_png(png)
        images.append((width, height, bitmap(width, height, rows)))
    images.append((PNG_SIZE, PNG_SIZE,
                   (ROOT / f"data/icons/hicolor/{PNG_SIZE}x{PNG_SIZE}/apps/{NAME}.png").read_bytes()))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for width, height, data in images:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data),
                           offset + len(body))
        body += data
    target = ROOT / "data/icons/windows/battlelog.ico"
    target.write_bytes(out + body)
    print(f"{target.relative_to(ROOT)}: {len(images)} sizes, {len(out + body)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
