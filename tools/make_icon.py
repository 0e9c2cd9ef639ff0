#!/usr/bin/env python3
"""Draws the program icon: a steel helmet resting on a server rack.

One drawing, two outputs in ui/icons: zedevi-cod.xpm, the 32 x 32 pixel icon the program
compiles in, and zedevi-cod.svg, the same shapes as vectors, which is installed as the
launcher icon and drawn by the desktop at whatever size it shows. Standard library only; run
it again after changing the drawing, and commit what it writes.
  tools/make_icon.py           rewrite both files
  tools/make_icon.py --check   fail if either file differs from what the drawing makes
"""
import math
import pathlib
import sys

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

# Regions are convex: a pixel belongs to one when its centre is inside, and the SVG draws
# each as a polygon, so the two outputs come from the same figures.


class Box:
    """Half-open rectangle [x0, x1) x [y0, y1)."""

    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1

    def contains(self, x, y):
        return self.x0 <= x < self.x1 and self.y0 <= y < self.y1

    def polygon(self):
        return [(self.x0, self.y0), (self.x1, self.y0), (self.x1, self.y1), (self.x0, self.y1)]


class Ellipse:
    """Points with ((x - cx) / rx)^2 + ((y - cy) / ry)^2 below `limit`."""

    STEPS = 192  # smooth at 256 px

    def __init__(self, cx, cy, rx, ry, limit=1.0):
        self.cx, self.cy, self.rx, self.ry, self.limit = cx, cy, rx, ry, limit

    def contains(self, x, y):
        dx, dy = (x - self.cx) / self.rx, (y - self.cy) / self.ry
        return dx * dx + dy * dy < self.limit

    def polygon(self):
        # Vertices on the boundary, the chords just inside it.
        scale = math.sqrt(self.limit)
        return [(self.cx + self.rx * scale * math.cos(2 * math.pi * i / self.STEPS),
                 self.cy + self.ry * scale * math.sin(2 * math.pi * i / self.STEPS))
                for i in range(self.STEPS)]


class HalfPlane:
    """Points with a * x + b * y > c."""

    def __init__(self, a, b, c):
        self.a, self.b, self.c = a, b, c

    def contains(self, x, y):
        return self.a * x + self.b * y > self.c

    def clip(self, polygon):
        """Sutherland-Hodgman: the part of a convex polygon inside this half-plane."""
        def side(p):
            return self.a * p[0] + self.b * p[1] - self.c

        out = []
        for i, p in enumerate(polygon):
            q = polygon[(i + 1) % len(polygon)]
            sp, sq = side(p), side(q)
            if sp > 0:
                out.append(p)
            if (sp > 0) != (sq > 0):
                t = sp / (sp - sq)
                out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
        return out


def box_sides(box):
    return [HalfPlane(1, 0, box.x0), HalfPlane(-1, 0, -box.x1),
            HalfPlane(0, 1, box.y0), HalfPlane(0, -1, -box.y1)]


class Region:
    """The intersection of a base figure (Box or Ellipse) with boxes and half-planes."""

    def __init__(self, key, base, *cuts):
        self.key, self.base, self.cuts = key, base, cuts

    def contains(self, x, y):
        return self.base.contains(x, y) and all(c.contains(x, y) for c in self.cuts)

    def polygon(self):
        points = self.base.polygon()
        for cut in self.cuts:
            for plane in box_sides(cut) if isinstance(cut, Box) else [cut]:
                points = plane.clip(points)
        return points


def helmet_space(cx, cy, rx, ry, a, b, c):
    """a * dx + b * dy > c in the helmet's unit coordinates, as a half-plane in pixels."""
    return HalfPlane(a / rx, b / ry, c + a * cx / rx + b * cy / ry)


def drawing():
    """The icon as regions painted in order, later over earlier."""
    regions = []

    # Rack: three units, each a panel with a slot and two lamps.
    top, bottom, left, right = 19, 30, 4, 27
    regions.append(Region("k", Box(left, top, right + 1, bottom + 1)))
    regions.append(Region("r", Box(left + 1, top + 1, right, bottom)))
    for unit in range(3):
        y0 = top + 2 + unit * 3
        regions.append(Region("e", Box(left + 2, y0, right - 1, y0 + 1)))
        regions.append(Region("p", Box(left + 2, y0 + 1, right - 1, y0 + 2)))
        regions.append(Region("k", Box(left + 4, y0 + 1, left + 13, y0 + 2)))  # drive slot
        regions.append(Region("g", Box(right - 5, y0 + 1, right - 4, y0 + 2)))
        lamp = "a" if unit == 1 else "g"
        regions.append(Region(lamp, Box(right - 3, y0 + 1, right - 2, y0 + 2)))

    # Helmet: a dome over a wide brim, lit from the upper left; the brim hides its lower edge.
    cx, cy, rx, ry = 15.5, 16.0, 11.0, 12.0
    dome = Box(0, 3, SIZE, 17)
    inner = Ellipse(cx, cy, rx, ry, 0.80)
    regions.append(Region("o", Ellipse(cx, cy, rx, ry), dome))
    regions.append(Region("h", inner, dome))
    regions.append(Region("l", Ellipse(cx, cy, rx, ry, 0.55), dome,
                          helmet_space(cx, cy, rx, ry, -1, 0, 0.25),
                          helmet_space(cx, cy, rx, ry, 0, -1, 0.35)))
    regions.append(Region("d", inner, dome, helmet_space(cx, cy, rx, ry, 0.9, 0.35, 0.32)))
    # A band round the dome.
    regions.append(Region("d", inner, dome, Box(6, 13, 26, 14)))
    regions.append(Region("o", Box(2, 16, 30, 19)))
    regions.append(Region("b", Box(3, 17, 29, 18)))
    return regions


def rasterise(regions):
    px = [["."] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            for region in regions:
                if region.contains(x + 0.5, y + 0.5):
                    px[y][x] = region.key
    return px


def xpm_text(px):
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
    return "\n".join(lines) + "\n"


def svg_text(regions):
    def number(v):
        return f"{v:.3f}".rstrip("0").rstrip(".")

    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{SIZE}" '
             f'height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">',
             "  <title>Zedevi COD</title>"]
    for region in regions:
        points = region.polygon()
        path = "M" + " L".join(f"{number(x)},{number(y)}" for x, y in points) + " Z"
        lines.append(f'  <path fill="#%02X%02X%02X" d="{path}"/>' % PALETTE[region.key])
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main(argv):
    here = pathlib.Path(__file__).resolve().parent.parent / "ui" / "icons"
    regions = drawing()
    outputs = {here / "zedevi-cod.xpm": xpm_text(rasterise(regions)),
               here / "zedevi-cod.svg": svg_text(regions)}
    if argv[1:] == ["--check"]:
        stale = [p.name for p, text in outputs.items()
                 if not p.exists() or p.read_text() != text]
        if stale:
            print("not what make_icon.py draws: " + ", ".join(stale), file=sys.stderr)
            return 1
        return 0
    if argv[1:]:
        print(__doc__, file=sys.stderr)
        return 2
    for path, text in outputs.items():
        path.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
