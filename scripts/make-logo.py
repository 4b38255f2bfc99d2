#!/usr/bin/env python3
"""Draws the installer's logo (100 x 88, a green "V" in a ring, anti-aliased
by 4 x 4 supersampling) as a PNG with alpha. The main window's form source
carries the picture's bytes; run this after changing the drawing and paste
the hex (printed with --hex) into resources/forms/TSetupMainForm.txt."""
import math
import struct
import sys
import zlib

W, H, S = 100, 88, 4
GREEN = (0x66, 0xB4, 0x46)
DARK = (0x3C, 0x7A, 0x2A)


def inside_v(x, y):
    # Two slanted bars meeting at the bottom.
    cx, top, bottom, half, width = 50.0, 18.0, 72.0, 26.0, 11.0
    if y < top or y > bottom:
        return False
    t = (y - top) / (bottom - top)
    left = cx - half * (1 - t)
    right = cx + half * (1 - t)
    return abs(x - left) <= width / 2 or abs(x - right) <= width / 2


def inside_ring(x, y):
    d = math.hypot(x - 50.0, y - 44.0)
    return 38.0 <= d <= 42.0


def pixel(px, py):
    v = ring = 0
    for sy in range(S):
        for sx in range(S):
            x = px + (sx + 0.5) / S
            y = py + (sy + 0.5) / S
            if inside_v(x, y):
                v += 1
            elif inside_ring(x, y):
                ring += 1
    n = S * S
    a = (v + ring) / n
    if a == 0:
        return (0, 0, 0, 0)
    r = tuple(int(round((GREEN[i] * v + DARK[i] * ring) / (v + ring))) for i in range(3))
    return r + (int(round(a * 255)),)


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    data = png(W, H, [[pixel(x, y) for x in range(W)] for y in range(H)])
    if "--hex" in sys.argv:
        print(data.hex().upper())
    else:
        sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
