#!/usr/bin/env python3
"""Draws the eight toolbar icons and writes them as 256-colour .ico files: NAME.ico at
32 x 32, and NAME@2x.ico at 64 x 64, the same drawing for screens of twice the density
(where the toolbar's pixels are 2 x 2 device pixels each).

Each icon is a stack of shapes given by signed distance functions (negative inside), in
the coordinates of the 32-pixel icon, sampled 4 x 4 per pixel of the size drawn. A pixel
is opaque when at least half of its samples are covered, and then takes the mean colour
of the covered samples; the rest is see-through (the AND mask), so edges against the
background stay hard while inner edges are smooth.

The toolbar's 53-pixel buttons show an icon from row 10 and its caption's line from row
37, under the icon: the art keeps to the icon's top ART_ROWS rows (ART_ROWS times the
scale at 2 x), with a row to spare, and the rows below stay see-through so that the
caption stands clear.

Usage: make_icons.py [output directory]   (default: this script's directory)
"""

import math
import os
import struct
import sys

SIZE = 32  # the icon's size, in the pixels its shapes are given in
SCALES = (1, 2)  # drawn at SIZE x scale; 1 is NAME.ico, 2 NAME@2x.ico
SUB = 4  # samples per pixel along each axis
ART_ROWS = 26  # rows 26 to 31 lie over the caption's line: never drawn


# ---- shapes: functions (x, y) -> signed distance in pixels ----------------------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return d


def segment(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r

    return d


def polygon(points):
    n = len(points)

    def d(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            vx, vy = bx - ax, by - ay
            px, py = x - ax, y - ay
            t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
            best = min(best, math.hypot(px - vx * t, py - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * vx / vy:
                inside = not inside
        return -best if inside else best

    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def arc(cx, cy, r, width, start_deg, end_deg, steps=24):
    """A thick circular arc, as a chain of round-capped segments."""
    pts = []
    for i in range(steps + 1):
        a = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return union(*[segment(*pts[i], *pts[i + 1], width / 2) for i in range(steps)])


# ---- colours ---------------------------------------------------------------------------

def vertical(top, bottom, y0=2.0, y1=30.0):
    def f(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))

    return f


def radial(centre_colour, edge_colour, cx, cy, r):
    def f(x, y):
        t = max(0.0, min(1.0, math.hypot(x - cx, y - cy) / r))
        return tuple(a + (b - a) * t for a, b in zip(centre_colour, edge_colour))

    return f


def solid(colour):
    return lambda x, y: colour


class Layer:
    def __init__(self, shape, fill, outline=None, outline_width=1.25):
        self.shape = shape
        self.fill = fill if callable(fill) else solid(fill)
        self.outline = outline
        self.outline_width = outline_width


# ---- the icons -------------------------------------------------------------------------

DARK = (30, 30, 30)
WHITE = (255, 255, 255)
GREEN_TOP, GREEN_BOTTOM, GREEN_LINE = (120, 220, 90), (20, 130, 30), (10, 70, 15)


def back_arrow(mirror=False):
    pts = [(2, 13), (14, 1.5), (14, 8), (29.5, 8), (29.5, 18), (14, 18), (14, 24.5)]
    if mirror:
        pts = [(SIZE - x, y) for x, y in pts]
    return [Layer(polygon(pts), vertical(GREEN_TOP, GREEN_BOTTOM, 3, 23), GREEN_LINE)]


def reload_icon():
    blue_top, blue_bottom, line = (110, 180, 250), (20, 80, 190), (10, 40, 110)
    cx, cy, r = 16, 14, 8.25
    # A clockwise turn from the upper right round to the top, where its head points on.
    ring = arc(cx, cy, r, 4.5, 20, -265)
    end = math.radians(-265)
    px, py = cx + r * math.cos(end), cy - r * math.sin(end)
    tx, ty = math.sin(end), math.cos(end)  # direction of the turn at its end
    rx, ry = math.cos(end), -math.sin(end)  # outwards
    head = polygon([(px + tx * 6, py + ty * 6), (px - tx * 1 + rx * 5, py - ty * 1 + ry * 5),
                    (px - tx * 1 - rx * 5, py - ty * 1 - ry * 5)])
    return [Layer(union(ring, head), vertical(blue_top, blue_bottom, 2, 24), line)]


def home_icon():
    roof = polygon([(1.5, 13), (16, 1.5), (30.5, 13), (26.5, 13), (16, 5.5), (5.5, 13)])
    walls = box(6.5, 11, 25.5, 24.5)
    chimney = box(20.5, 3, 24.5, 10)
    door = box(13, 16, 19, 24.5, 0.5)
    window = box(20.5, 14.5, 23.5, 18)
    return [
        Layer(chimney, (150, 60, 40), DARK),
        Layer(walls, vertical((250, 235, 200), (215, 190, 150), 11, 24), DARK),
        Layer(roof, vertical((235, 70, 50), (160, 25, 20), 2, 13), DARK),
        Layer(door, vertical((160, 100, 50), (110, 60, 25), 16, 24), None),
        Layer(window, (150, 200, 250), None),
    ]


def stop_icon():
    cx, cy, r = 16, 13, 12.5
    pts = [(cx + r * math.cos(math.radians(22.5 + 45 * i)),
            cy + r * math.sin(math.radians(22.5 + 45 * i))) for i in range(8)]
    cross = union(segment(11.5, 8.5, 20.5, 17.5, 2.1), segment(20.5, 8.5, 11.5, 17.5, 2.1))
    return [
        Layer(polygon(pts), radial((255, 90, 70), (180, 10, 10), 12, 8, 18), (100, 0, 0)),
        Layer(cross, WHITE, None),
    ]


def find_icon():
    cx, cy = 12.5, 11.5
    lens = circle(cx, cy, 7.5)
    rim = minus(circle(cx, cy, 9.5), circle(cx, cy, 6.5))
    handle = segment(18.5, 17.5, 23, 22, 2.4)
    glint = segment(9, 9, 11, 7, 1.0)
    return [
        Layer(handle, vertical((120, 80, 40), (70, 40, 15), 17, 25), DARK),
        Layer(lens, radial((225, 245, 255), (120, 180, 235), 9.5, 8.5, 10), None),
        Layer(rim, vertical((140, 140, 150), (60, 60, 70), 2, 21), DARK, 1.0),
        Layer(glint, WHITE, None),
    ]


def print_icon():
    sheet_in = box(8.5, 1.5, 23.5, 10.5)
    body = box(2.5, 8, 29.5, 19.5, 2.0)
    slot = box(6.5, 15.5, 25.5, 17.5)
    sheet_out = box(8.5, 16.5, 23.5, 24.5)
    lines = union(*[box(11, y, 21, y + 1) for y in (19, 21.5)])
    led = circle(25.5, 11.5, 1.3)
    return [
        Layer(sheet_in, WHITE, DARK),
        Layer(body, vertical((205, 205, 210), (120, 120, 130), 8, 20), DARK),
        Layer(slot, (40, 40, 45), None),
        Layer(sheet_out, WHITE, DARK),
        Layer(lines, (110, 110, 120), None),
        Layer(led, (40, 220, 60), None),
    ]


def about_icon():
    disc = circle(16, 13, 11.5)
    dot = circle(16, 7, 2.2)
    stem = union(box(14.4, 10.6, 18, 19.7), box(12.8, 10.2, 18, 12.2), box(12.4, 18.2, 19.6, 20.5))
    return [
        Layer(disc, radial((120, 180, 255), (20, 70, 180), 12.5, 9, 16), (10, 35, 110)),
        Layer(union(dot, stem), WHITE, None),
    ]


ICONS = {
    "back": back_arrow(False),
    "forward": back_arrow(True),
    "reload": reload_icon(),
    "home": home_icon(),
    "stop": stop_icon(),
    "find": find_icon(),
    "print": print_icon(),
    "about": about_icon(),
}


# ---- rendering and writing -------------------------------------------------------------

def render(layers, scale=1):
    """Rows of (r, g, b) or None for see-through, SIZE x scale pixels each way."""
    rows = []
    for py in range(SIZE * scale):
        row = []
        for px in range(SIZE * scale):
            covered = []
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) / scale
                    y = (py + (sy + 0.5) / SUB) / scale
                    colour = None
                    for layer in layers:
                        d = layer.shape(x, y)
                        if d <= 0:
                            colour = layer.fill(x, y)
                        elif layer.outline is not None and d <= layer.outline_width:
                            colour = layer.outline
                    if colour is not None:
                        covered.append(colour)
            if len(covered) * 2 >= SUB * SUB:
                row.append(tuple(int(round(sum(c[i] for c in covered) / len(covered)))
                                 for i in range(3)))
            else:
                row.append(None)
        rows.append(row)
    return rows


def palette_of(rows):
    """At most 256 colours: drops low bits of every channel until the colours fit."""
    for drop in range(0, 8):
        def q(c):
            if drop == 0:
                return c
            half = 1 << (drop - 1)
            return tuple(min(255, ((v + half) >> drop) << drop) for v in c)

        colours = sorted({q(c) for row in rows for c in row if c is not None})
        # Index 0 is the black that see-through pixels carry under their mask bit.
        if (0, 0, 0) in colours:
            colours.remove((0, 0, 0))
        if len(colours) <= 255:
            return [(0, 0, 0)] + colours, q
    raise RuntimeError("cannot reduce the icon to 256 colours")


def ico_bytes(rows):
    size = len(rows)
    palette, quantise = palette_of(rows)
    index = {c: i for i, c in enumerate(palette)}
    palette = palette + [(0, 0, 0)] * (256 - len(palette))

    xor_rows = []
    and_rows = []
    for row in reversed(rows):  # bottom-up, as in every DIB
        xor_rows.append(bytes(0 if c is None else index[quantise(c)] for c in row))
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c is None else 0)
        # A multiple of 32 pixels: rows of whole 4-byte words, as DIB rows are aligned.
        and_rows.append(bits.to_bytes(size // 8, "big"))
    xor = b"".join(xor_rows)
    mask = b"".join(and_rows)

    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(xor) + len(mask), 0,
                         0, 256, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    image = header + colours + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    for name, layers in ICONS.items():
        for scale in SCALES:
            rows = render(layers, scale)
            spill = [y for y in range(ART_ROWS * scale, SIZE * scale)
                     if any(c is not None for c in rows[y])]
            if spill:
                raise RuntimeError("%s at %d x: art in rows %s, over the caption"
                                   % (name, scale, spill))
            path = os.path.join(out_dir, name + ("@%dx" % scale if scale > 1 else "") + ".ico")
            with open(path, "wb") as f:
                f.write(ico_bytes(rows))
            print(path)


if __name__ == "__main__":
    main()
