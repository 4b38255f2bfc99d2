#!/usr/bin/env python3
"""Writes TBF.txt, the form source of the shadow window, with its eight
20 x 20 shadow masks as PNG pictures (black, the shadow's strength in the
alpha). Order: top-left corner, top edge, top-right corner, right edge,
bottom-right corner, bottom edge, bottom-left corner, left edge.

Along an edge the alpha falls off from the window outwards by EDGE and is
constant along the edge. A corner falls off in both directions from the
window's corner: its row and column next to the window read CORNER_ROW, the
inner pixels follow the edge ramp at their distance from a point just
inside the window's corner, fitted to that row. Run it to write TBF.txt
beside it; the build compiles TBF.txt like every other form source."""
import math
import os
import struct
import zlib

SIZE = 20
EDGE = [127, 124, 121, 117, 112, 105, 98, 89, 80, 69, 58, 47, 38, 29, 22, 15, 10, 6, 3, 1]
CORNER_ROW = [123, 119, 116, 111, 105, 98, 90, 81, 71, 61, 50, 40, 32, 24, 18, 12, 7, 4, 2, 0]


def edge_at(distance):
    """The edge ramp at a fractional distance from the window (0 beyond it)."""
    if distance <= 0:
        return float(EDGE[0])
    if distance >= SIZE:
        return 0.0
    i = int(distance)
    t = distance - i
    a = EDGE[i]
    b = EDGE[i + 1] if i + 1 < SIZE else 0
    return a + (b - a) * t


def fitted_offset():
    """The offset k for which edge_at(hypot(i + k, k)) best meets CORNER_ROW."""
    best, best_error = 0.0, None
    for step in range(0, 301):
        k = step / 100.0
        error = sum((edge_at(math.hypot(i + k, k)) - CORNER_ROW[i]) ** 2 for i in range(SIZE))
        if best_error is None or error < best_error:
            best, best_error = k, error
    return best


def corner_bottom_right():
    """Alpha of the bottom-right corner: [y][x], the window at (0, 0)."""
    k = fitted_offset()
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if y == 0:
                value = CORNER_ROW[x]
            elif x == 0:
                value = CORNER_ROW[y]
            else:
                value = round(edge_at(math.hypot(x + k, y + k)))
            row.append(int(value))
        rows.append(row)
    return rows


def flip_x(rows):
    return [list(reversed(r)) for r in rows]


def flip_y(rows):
    return list(reversed(rows))


def masks():
    br = corner_bottom_right()
    # Edges: the window lies at index 0 of the distance.
    top = [[EDGE[SIZE - 1 - y]] * SIZE for y in range(SIZE)]          # window below
    bottom = [[EDGE[y]] * SIZE for y in range(SIZE)]                  # window above
    right = [[EDGE[x] for x in range(SIZE)] for _ in range(SIZE)]     # window left
    left = [[EDGE[SIZE - 1 - x] for x in range(SIZE)] for _ in range(SIZE)]
    return [
        ("TopLeft", flip_x(flip_y(br))),
        ("Top", top),
        ("TopRight", flip_y(br)),
        ("Right", right),
        ("BottomRight", br),
        ("Bottom", bottom),
        ("BottomLeft", flip_x(br)),
        ("Left", left),
    ]


def png(rows):
    raw = b"".join(b"\0" + b"".join(bytes((0, 0, 0, a)) for a in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def form_source():
    lines = [
        "// Written by make-shadows.py: the shadow window around a chrome form.",
        "object BF: TBF",
        "  Left = 0",
        "  Top = 0",
        "  BorderStyle = bsNone",
        "  Caption = 'BF'",
        "  ClientHeight = 100",
        "  ClientWidth = 100",
        "  Color = clNone",
        "  Position = poDesigned",
        "  OnPaint = FormPaint",
        "  object Shadows: TPngImageCollection",
        "    Items = <",
    ]
    items = masks()
    for index, (name, rows) in enumerate(items):
        data = png(rows).hex().upper()
        lines.append("      item")
        lines.append("        Name = '%s'" % name)
        lines.append("        PngImage = {%s}" % data)
        lines.append("      end" + (">" if index == len(items) - 1 else ""))
    lines.append("  end")
    lines.append("end")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "TBF.txt"), "w", newline="\n") as out:
        out.write(form_source())
