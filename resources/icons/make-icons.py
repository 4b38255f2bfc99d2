#!/usr/bin/env python3
"""Draws the toolkit's button icons as 16 x 16 two-colour PNGs: near-black
strokes (the icon's main colour) and the key orange #F4690B (its accent);
buttons recolour both to the scheme. Each icon is a picture of text below:
'#' main, 'o' accent, '.' transparent. Run it to write the PNGs beside it."""
import os
import struct
import zlib

ICONS = {
    "save": [
        "................",
        ".#############..",
        ".#..oooooooo.##.",
        ".#..oooooooo..#.",
        ".#..oooooooo..#.",
        ".#............#.",
        ".#............#.",
        ".#.##########.#.",
        ".#.#........#.#.",
        ".#.#........#.#.",
        ".#.#........#.#.",
        ".#.#........#.#.",
        ".#.#........#.#.",
        ".##############.",
        "................",
        "................",
    ],
    "folder": [
        "................",
        "................",
        "#####...........",
        "#...#######.....",
        "#.........#.....",
        "#.##############",
        "#.#oooooooooooo#",
        "#.#ooooooooooo#.",
        "##ooooooooooo#..",
        "##ooooooooooo#..",
        "#ooooooooooo#...",
        "#ooooooooooo#...",
        "#############...",
        "................",
        "................",
        "................",
    ],
    "next": [
        "................",
        "................",
        "........#.......",
        "........##......",
        "........#o#.....",
        "........#oo#....",
        ".########ooo#...",
        ".#ooooooooooo#..",
        ".#ooooooooooo#..",
        ".########ooo#...",
        "........#oo#....",
        "........#o#.....",
        "........##......",
        "........#.......",
        "................",
        "................",
    ],
    "close": [
        "................",
        "................",
        "..##........##..",
        "..#o#......#o#..",
        "...#o#....#o#...",
        "....#o#..#o#....",
        ".....#o##o#.....",
        "......#oo#......",
        "......#oo#......",
        ".....#o##o#.....",
        "....#o#..#o#....",
        "...#o#....#o#...",
        "..#o#......#o#..",
        "..##........##..",
        "................",
        "................",
    ],
}

COLOURS = {"#": (0x10, 0x10, 0x10, 255), "o": (0xF4, 0x69, 0x0B, 255), ".": (0, 0, 0, 0)}


def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(COLOURS[c]) for c in row.ljust(width, ".")[:width]) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, rows in ICONS.items():
        assert len(rows) == 16 and all(len(r) <= 16 for r in rows), name
        with open(os.path.join(here, name + ".png"), "wb") as f:
            f.write(png([r[:16] for r in rows]))
