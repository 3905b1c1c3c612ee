#!/usr/bin/env python3
"""Draws Zanvo's icon and writes it as a Windows .ico file with one image per size.

    draw_icon.py OUTPUT.ico [--preview PREVIEW.png]

The icon is a rounded navy tile holding a "Z" whose three strokes are three tints: a teal top bar,
an amber diagonal and a coral bottom bar. The description below places every shape on a grid of
256 units; each size is drawn from it on its own, with the edges of the tile and the bars moved to
whole pixels so that the small sizes stay sharp, and every edge smoothed by the share of the pixel
the shape covers (from the distance of the pixel's centre to the shape).

The sizes are those Windows asks for at 100 to 200 % scaling: 16, 20, 24 and 32 pixels for small
icons (title bars, the taskbar's small buttons, lists), 32, 40, 48 and 64 for large ones, and 256
for Explorer's largest views. Images up to 64 pixels are stored as 32-bit bitmaps with their mask,
the 256-pixel one as PNG, as Windows' own icons do. Only the standard library is used, and the
output depends on nothing but this file (the same bytes on every run).

--preview also writes a PNG with every size side by side, on a light and on a dark background.
"""

import math
import struct
import sys
import zlib

GRID = 256
SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
PNG_FROM = 256  # sizes from here on are stored as PNG

# ---- the description ---------------------------------------------------------------------------
# Colours are (red, green, blue). Rectangles are (left, top, right, bottom) on the grid; "snap"
# moves their edges to whole pixels, keeping at least `min_px` pixels between opposite edges.
NAVY_TOP = (0x2A, 0x4D, 0x80)
NAVY_BOTTOM = (0x10, 0x25, 0x45)
TEAL = (0x2E, 0xC4, 0xB6)
AMBER = (0xF4, 0xB9, 0x42)
CORAL = (0xEF, 0x6F, 0x6C)

TILE = {"rect": (12, 12, 244, 244), "radius": 52, "min_px": 1}
TOP_BAR = {"rect": (56, 54, 200, 94), "radius": 0, "min_px": 2}
BOTTOM_BAR = {"rect": (56, 162, 200, 202), "radius": 0, "min_px": 2}
# The diagonal runs from the top bar's right end to the bottom bar's left end; it reaches into both
# bars, which are painted over it, so no seam shows where they meet, and it is cut at the bars' ends.
DIAGONAL_TOP = (130, 200)  # its left and right x where it leaves the top bar
DIAGONAL_BOTTOM = (56, 126)  # and where it meets the bottom bar


# ---- geometry ----------------------------------------------------------------------------------

def snapped_rect(shape, scale):
    """The rectangle of `shape` in pixels at `scale` pixels per unit, edges on whole pixels."""
    left, top, right, bottom = (round(v * scale) for v in shape["rect"])
    if right - left < shape["min_px"]:
        right = left + shape["min_px"]
    if bottom - top < shape["min_px"]:
        bottom = top + shape["min_px"]
    radius = min(shape["radius"] * scale, (right - left) / 2, (bottom - top) / 2)
    return left, top, right, bottom, radius


def rounded_rect_distance(x, y, rect):
    """Signed distance from (x, y) to a rounded rectangle (negative inside)."""
    left, top, right, bottom, radius = rect
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def polygon_distance(x, y, points):
    """Signed distance from (x, y) to a simple polygon (negative inside)."""
    best = float("inf")
    inside = False
    count = len(points)
    for i in range(count):
        ax, ay = points[i]
        bx, by = points[(i + 1) % count]
        ex, ey = bx - ax, by - ay
        wx, wy = x - ax, y - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        best = min(best, math.hypot(wx - ex * t, wy - ey * t))
        if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
            inside = not inside
    return -best if inside else best


def clip_between(points, left, right):
    """The part of a convex polygon between two vertical lines."""
    for edge, keep in ((left, lambda p: p[0] >= left), (right, lambda p: p[0] <= right)):
        clipped = []
        for i, current in enumerate(points):
            previous = points[i - 1]
            if keep(current) != keep(previous):
                t = (edge - previous[0]) / (current[0] - previous[0])
                clipped.append((edge, previous[1] + (current[1] - previous[1]) * t))
            if keep(current):
                clipped.append(current)
        points = clipped
    return points


def coverage(distance):
    """The share of a pixel a shape covers, from the distance of the pixel's centre to its edge."""
    return max(0.0, min(1.0, 0.5 - distance))


# ---- drawing -----------------------------------------------------------------------------------

def draw(size):
    """The icon at `size` pixels: rows of (red, green, blue, alpha) tuples, straight alpha."""
    scale = size / GRID
    tile = snapped_rect(TILE, scale)
    top_bar = snapped_rect(TOP_BAR, scale)
    bottom_bar = snapped_rect(BOTTOM_BAR, scale)
    # The diagonal's corners lie on the bars' snapped inner edges, reaching a little into each.
    reach = max(1.0, 4 * scale)
    y0, y1 = top_bar[3] - reach, bottom_bar[1] + reach
    slope = (DIAGONAL_BOTTOM[0] - DIAGONAL_TOP[0]) / (bottom_bar[1] - top_bar[3]) * scale
    def at(x_units, y, y_ref):
        return x_units * scale + (y - y_ref) * slope
    diagonal = clip_between([
        (at(DIAGONAL_TOP[0], y0, top_bar[3]), y0),
        (at(DIAGONAL_TOP[1], y0, top_bar[3]), y0),
        (at(DIAGONAL_BOTTOM[1], y1, bottom_bar[1]), y1),
        (at(DIAGONAL_BOTTOM[0], y1, bottom_bar[1]), y1),
    ], bottom_bar[0], top_bar[2])
    tile_top, tile_bottom = tile[1], tile[3]

    rows = []
    for py in range(size):
        y = py + 0.5
        t = max(0.0, min(1.0, (y - tile_top) / max(1.0, tile_bottom - tile_top)))
        navy = tuple(a + (b - a) * t for a, b in zip(NAVY_TOP, NAVY_BOTTOM))
        row = []
        for px in range(size):
            x = px + 0.5
            alpha = coverage(rounded_rect_distance(x, y, tile))
            if alpha == 0.0:
                row.append((0, 0, 0, 0))
                continue
            colour = navy
            for paint, amount in (
                (AMBER, coverage(polygon_distance(x, y, diagonal))),
                (TEAL, coverage(rounded_rect_distance(x, y, top_bar))),
                (CORAL, coverage(rounded_rect_distance(x, y, bottom_bar))),
            ):
                if amount > 0.0:
                    colour = tuple(c + (p - c) * amount for c, p in zip(colour, paint))
            row.append(tuple(int(round(c)) for c in colour) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


# ---- file formats ------------------------------------------------------------------------------

def bitmap_entry(rows):
    """An icon image as a 32-bit bitmap: header, colours bottom-up as BGRA, then the AND mask."""
    size = len(rows)
    colours = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colours += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    return header + bytes(colours) + bytes(mask)


def png_bytes(rows):
    """An RGBA PNG of `rows`."""
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico_bytes(images):
    """An .ico file of (size, image bytes) pairs."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + data


def preview(drawn):
    """Every size side by side, on a light row and a dark row."""
    gap = 8
    width = sum(len(rows) for rows in drawn) + gap * (len(drawn) + 1)
    height = 2 * (max(len(rows) for rows in drawn) + 2 * gap)
    backgrounds = ((0xF3, 0xF3, 0xF3), (0x20, 0x20, 0x20))
    canvas = [[backgrounds[0 if y < height // 2 else 1] + (255,) for _ in range(width)] for y in range(height)]
    for band, top in enumerate((gap, height // 2 + gap)):
        x0 = gap
        for rows in drawn:
            for y, row in enumerate(rows):
                for x, (r, g, b, a) in enumerate(row):
                    bg = backgrounds[band]
                    k = a / 255
                    canvas[top + y][x0 + x] = tuple(int(round(c * k + d * (1 - k))) for c, d in
                                                    zip((r, g, b), bg)) + (255,)
            x0 += len(rows) + gap
    return png_bytes(canvas)


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--preview"):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    drawn = [draw(size) for size in SIZES]
    images = [(len(rows), png_bytes(rows) if len(rows) >= PNG_FROM else bitmap_entry(rows)) for rows in drawn]
    with open(argv[1], "wb") as out:
        out.write(ico_bytes(images))
    if len(argv) == 4:
        with open(argv[3], "wb") as out:
            out.write(preview(drawn))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
