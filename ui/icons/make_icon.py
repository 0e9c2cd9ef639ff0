#!/usr/bin/env python3
"""Draws the program icon: a steel helmet resting on a server rack.

Writes zedevi-cod.xpm, which the program compiles in and the build turns into the PNG that
the install step ships. Standard library only; run it again after changing the drawing.
"""
import math
import pathlib

SIZE = 32

# XPM key -> RGB; '.' is transparent.
PALETTE = {
    ".": None,
    "o": (0x1C, 0x22, 0x12),  # outline
    "d": (0x3F, 0x4B, 0x1F),  # helmet shade
    "h": (0x5B, 0x6B, 0x2F),  # helmet
    "l": (0x86, 0x97, 0x4A),  # helmet highlight
    "b": (0x33, 0x3D, 0x17),  # brim
    "k": (0x12, 0x14, 0x18),  # rack outline
    "r": (0x3A, 0x3F, 0x48),  # rack body
    "p": (0x58, 0x5F, 0x6B),  # rack panel
    "e": (0x80, 0x88, 0x95),  # panel edge light
    "g": (0x3C, 0xE0, 0x4C),  # LED green
    "a": (0xF2, 0xB0, 0x22),  # LED amber
}


def draw():
    px = [["."] * SIZE for _ in range(SIZE)]

    def put(x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            px[y][x] = c

    # Rack: three units, each a panel with a slot and two lamps.
    top, bottom, left, right = 19, 30, 4, 27
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = y in (top, bottom) or x in (left, right)
            put(x, y, "k" if edge else "r")
    for unit in range(3):
        y0 = top + 2 + unit * 3
        for x in range(left + 2, right - 1):
            put(x, y0, "e")
            put(x, y0 + 1, "p")
        for x in range(left + 4, left + 13):
            put(x, y0 + 1, "k")  # drive slot
        put(right - 5, y0 + 1, "g")
        put(right - 3, y0 + 1, "a" if unit == 1 else "g")

    # Helmet: a dome over a wide brim, lit from the upper left.
    cx, cy, rx, ry = 15.5, 16.0, 11.0, 12.0
    for y in range(3, 17):
        for x in range(SIZE):
            dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            d = dx * dx + dy * dy
            if d > 1.0:
                continue
            if d > 0.80:
                c = "o"
            elif dx < -0.25 and dy < -0.35 and d < 0.55:
                c = "l"
            elif 0.9 * dx + 0.35 * dy > 0.32:
                c = "d"
            else:
                c = "h"
            put(x, y, c)
    for x in range(2, 30):
        put(x, 16, "o")
        put(x, 17, "b")
        put(x, 18, "o")
    for x in (2, 29):
        put(x, 17, "o")
    # A band round the dome.
    for x in range(6, 26):
        if px[13][x] in "hdl":
            px[13][x] = "d"
    return px


def write_xpm(path, px):
    keys = [k for k in PALETTE if any(k in row for row in px)]
    lines = ["/* XPM */", "static const char *zedevi_cod[] = {",
             f'"{SIZE} {SIZE} {len(keys)} 1",']
    for k in keys:
        rgb = PALETTE[k]
        colour = "None" if rgb is None else "#%02X%02X%02X" % rgb
        lines.append(f'"{k} c {colour}",')
    for i, row in enumerate(px):
        lines.append('"' + "".join(row) + '"' + ("," if i < SIZE - 1 else ""))
    lines.append("};")
    path.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    here = pathlib.Path(__file__).resolve().parent
    image = draw()
    write_xpm(here / "zedevi-cod.xpm", image)
