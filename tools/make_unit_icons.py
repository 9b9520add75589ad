#!/usr/bin/env python3
"""Draws the room board's unit icons files/Graphics/<Folder>/Room_NN.ico.

The board picks an icon by the unit's status folder (Normal, Rent, Preparing, NA) and the unit
type's icon number. Each picture below is drawn once per icon size from shapes on a 48-unit grid,
sampled several times per pixel, and then painted in each status's colours. An .ico holds a 48 px
and a 32 px PNG image, which browsers show as they are.

    python3 tools/make_unit_icons.py [--out DIR] [--sheet PNG]

--sheet also writes an enlarged contact sheet of the written icons, read back from the .ico files,
on a light and on a dark background.
"""

import argparse
import math
import os
import struct
import sys
import zlib

SIZES = (48, 32)
SUPERSAMPLE = 5  # samples per pixel along each axis
# Outline width in output pixels; a thinner line vanishes at 32 px, a thicker one swallows detail.
STROKE_PX = {48: 1.6, 32: 1.3}

# Colour roles a shape may be filled with; every shape also gets an inner outline in OUTLINE unless
# it is drawn as a bare line.
OUTLINE, DEEP, BODY, LIGHT, PALE = range(5)

# Per status folder: deep, body, light; the outline is a much darker shade of the same hue so the
# icon keeps its edge on a white page and on a dark theme alike.
PALETTES = {
    "Normal": {"outline": "#0c3d1a", "deep": "#1f7a35", "body": "#2fa84a", "light": "#8fdc9c"},
    "Rent": {"outline": "#4a0712", "deep": "#95172b", "body": "#d12a41", "light": "#f4a0aa"},
    "Preparing": {"outline": "#4d2e00", "deep": "#b87005", "body": "#f0a00f", "light": "#ffd87a"},
    "NA": {"outline": "#26292d", "deep": "#6b7179", "body": "#8c9299", "light": "#cdd1d6"},
}
# The rent form shows the unit type's picture from "Large", in the free unit's colours.
PALETTES["Large"] = PALETTES["Normal"]


def hex_rgb(text):
    return tuple(int(text[i : i + 2], 16) for i in (1, 3, 5))


def palette(folder):
    p = PALETTES[folder]
    light = hex_rgb(p["light"])
    # Pillows, windows and sheets: nearly white, with a hint of the status hue.
    pale = tuple(round(c + (255 - c) * 0.65) for c in light)
    return {
        OUTLINE: hex_rgb(p["outline"]),
        DEEP: hex_rgb(p["deep"]),
        BODY: hex_rgb(p["body"]),
        LIGHT: light,
        PALE: pale,
    }


# ---------------------------------------------------------------------------------------------
# Shapes: signed distance (negative inside) in grid units, with a bounding box for a quick miss.


class Box:
    def __init__(self, x0, y0, x1, y1, r=0.0, tone=BODY, outline=True):
        self.cx, self.cy = (x0 + x1) / 2, (y0 + y1) / 2
        self.hx, self.hy = (x1 - x0) / 2, (y1 - y0) / 2
        self.r = min(r, self.hx, self.hy)
        self.bbox = (x0, y0, x1, y1)
        self.tone, self.outline = tone, outline

    def dist(self, x, y):
        qx = abs(x - self.cx) - self.hx + self.r
        qy = abs(y - self.cy) - self.hy + self.r
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - self.r


class Circle:
    def __init__(self, cx, cy, r, tone=BODY, outline=True):
        self.cx, self.cy, self.r = cx, cy, r
        self.bbox = (cx - r, cy - r, cx + r, cy + r)
        self.tone, self.outline = tone, outline

    def dist(self, x, y):
        return math.hypot(x - self.cx, y - self.cy) - self.r


class Line:
    """A round-capped stroke, drawn in one colour without an outline of its own."""

    def __init__(self, x0, y0, x1, y1, width=1.3, tone=OUTLINE):
        self.a, self.b, self.hw = (x0, y0), (x1, y1), width / 2
        self.bbox = (min(x0, x1) - self.hw, min(y0, y1) - self.hw, max(x0, x1) + self.hw, max(y0, y1) + self.hw)
        self.tone, self.outline = tone, False

    def dist(self, x, y):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy or 1.0)
        t = min(max(t, 0.0), 1.0)
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - self.hw


class Polygon:
    def __init__(self, points, tone=BODY, outline=True):
        self.pts = points
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.bbox = (min(xs), min(ys), max(xs), max(ys))
        self.tone, self.outline = tone, outline

    def dist(self, x, y):
        pts = self.pts
        best = float("inf")
        inside = False
        j = len(pts) - 1
        for i in range(len(pts)):
            (xi, yi), (xj, yj) = pts[i], pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            t = min(max((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0), 1.0)
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            if (yi > y) != (yj > y) and x < xi + (y - yi) * ex / ey:
                inside = not inside
            j = i
        return -best if inside else best


# ---------------------------------------------------------------------------------------------
# Pictures, back to front. Beds, sofa and kitchenette are seen from the front, the meeting table from
# above: at 48 px the count of beds and pillows is what tells the unit types apart.


def bed_front(x0, x1, pillows, top=8.0, base=38.0):
    """A bed seen from its foot: headboard, pillows, blanket, base and legs between x0 and x1."""
    w = x1 - x0
    shapes = [
        Box(x0 + 3, top, x1 - 3, top + 24, r=min(6.0, w / 5), tone=DEEP),
        Box(x0, base - 5, x1, base + 1, r=1.5, tone=DEEP),
        Box(x0 + 1.5, base, x0 + 5, base + 6, r=1, tone=OUTLINE),
        Box(x1 - 5, base, x1 - 1.5, base + 6, r=1, tone=OUTLINE),
    ]
    inner0, inner1 = x0 + 5, x1 - 5
    pw = (inner1 - inner0 - (pillows - 1) * 1.5) / pillows
    for i in range(pillows):
        px = inner0 + i * (pw + 1.5)
        shapes.append(Box(px, top + 6, px + pw, top + 14, r=3, tone=PALE))
    shapes.append(Box(x0, top + 13, x1, base - 3, r=2.5, tone=BODY))
    # The turned-down sheet along the blanket's top edge.
    shapes.append(Box(x0, top + 13, x1, top + 17.5, r=2.5, tone=LIGHT))
    return shapes


def single_room():
    return bed_front(9, 39, 1, top=9, base=39)


def double_room():
    return bed_front(2, 46, 2, top=9, base=39)


def twin_room():
    # Two single beds with a bedside table and lamp between them.
    shapes = bed_front(0.5, 19.5, 1, top=11, base=39) + bed_front(28.5, 47.5, 1, top=11, base=39)
    shapes += [
        Box(20.5, 29, 27.5, 42, r=1, tone=DEEP),
        Line(24, 22, 24, 29, width=1.4),
        Polygon([(21.5, 16), (26.5, 16), (28, 23), (20, 23)], tone=PALE),
    ]
    return shapes


def sofa_front(x0, x1, y0, y1):
    shapes = [
        Box(x0 + 3, y0, x1 - 3, y1 - 6, r=3.5, tone=BODY),  # backrest
        Box(x0 + 4, y1 - 12, x1 - 4, y1 - 4, r=2, tone=LIGHT),  # seat cushion
        Box(x0, y0 + 6, x0 + 6.5, y1 - 2, r=3, tone=DEEP),  # arms
        Box(x1 - 6.5, y0 + 6, x1, y1 - 2, r=3, tone=DEEP),
        Box(x0 + 3, y1 - 2.5, x0 + 6, y1 + 1.5, r=0.8, tone=OUTLINE),  # legs
        Box(x1 - 6, y1 - 2.5, x1 - 3, y1 + 1.5, r=0.8, tone=OUTLINE),
    ]
    mid = (x0 + x1) / 2
    shapes.append(Line(mid, y1 - 11, mid, y1 - 5))
    return shapes


def suite():
    # A double bed at the back, a sofa in front of it.
    return bed_front(15, 47, 2, top=2, base=27) + sofa_front(1, 31, 23, 44)


def apartment():
    shapes = [
        Box(7, 7, 41, 45, r=1, tone=BODY),
        Box(5, 3, 43, 9, r=1.5, tone=DEEP),  # flat roof with parapet
        Box(19, 34, 29, 45, r=1, tone=DEEP),  # entrance
        Line(3, 45, 45, 45, width=2.2),
    ]
    for y in (12, 23):
        for x in (11, 27):
            shapes.append(Box(x, y, x + 10, y + 7.5, r=1, tone=PALE))
            shapes.append(Line(x + 5, y + 1, x + 5, y + 6.5, width=1.1))
    shapes.append(Box(10, 34, 17, 40, r=1, tone=PALE))
    shapes.append(Box(31, 34, 38, 40, r=1, tone=PALE))
    return shapes


def studio():
    # One room: a bed beside a kitchenette with a wall cupboard and a pot on the hob.
    shapes = bed_front(1, 24, 1, top=10)
    shapes += [
        Box(28, 3, 46, 13, r=1.5, tone=DEEP),  # wall cupboard
        Line(37, 5, 37, 11, width=1.1),
        Line(34.5, 9.5, 34.5, 11, width=1.3),
        Line(39.5, 9.5, 39.5, 11, width=1.3),
        Box(27, 27, 47, 44, r=1.5, tone=BODY),  # base cabinet
        Line(37, 30, 37, 42, width=1.1),
        Circle(34.5, 36, 1.1, tone=OUTLINE, outline=False),
        Circle(39.5, 36, 1.1, tone=OUTLINE, outline=False),
        Box(26, 24, 48, 29, r=1.5, tone=DEEP),  # worktop
        Line(29, 20, 43, 20, width=1.6),  # the pot's handles
        Box(31, 17, 41, 24.5, r=2, tone=LIGHT),  # pot
        Line(31.5, 19.5, 40.5, 19.5, width=1.1),  # its lid
        Circle(36, 16.8, 1.3, tone=OUTLINE, outline=False),
    ]
    return shapes


def villa():
    shapes = [
        Box(31, 6, 37, 20, r=0.8, tone=DEEP),  # chimney
        Box(7, 21, 41, 45, r=1, tone=LIGHT),  # walls
        Polygon([(1.5, 25), (24, 3), (46.5, 25)], tone=BODY),  # roof
        Box(19, 29, 29, 45, r=1.5, tone=DEEP),  # door
        Circle(26.5, 38, 1.1, tone=PALE, outline=False),
        Box(10, 29, 17, 36, r=1, tone=PALE),
        Box(31, 29, 38, 36, r=1, tone=PALE),
        Line(13.5, 29.5, 13.5, 35.5, width=1.1),
        Line(34.5, 29.5, 34.5, 35.5, width=1.1),
        Line(3, 45, 45, 45, width=2.2),
    ]
    return shapes


def hall():
    # A meeting table from above with chairs along both sides and at the ends.
    shapes = []
    for x in (8, 20, 32):
        shapes.append(Box(x, 4, x + 8, 13, r=2.5, tone=DEEP))
        shapes.append(Box(x, 35, x + 8, 44, r=2.5, tone=DEEP))
    shapes.append(Box(0.5, 20, 7, 28, r=2.5, tone=DEEP))
    shapes.append(Box(41, 20, 47.5, 28, r=2.5, tone=DEEP))
    shapes.append(Box(4.5, 11, 43.5, 37, r=6, tone=BODY))
    # Papers on the table.
    for x, y in ((10, 15.5), (22, 15.5), (34, 15.5), (10, 27.5), (22, 27.5), (34, 27.5)):
        shapes.append(Box(x, y, x + 4.5, y + 5, r=0.6, tone=PALE, outline=False))
    return shapes


PICTURES = [single_room, double_room, twin_room, suite, apartment, studio, villa, hall]


# ---------------------------------------------------------------------------------------------
# Rendering


def render_coverage(shapes, size):
    """For each pixel, the share of its samples that fall on each colour role (transparent if none)."""
    scale = 48.0 / size
    stroke = STROKE_PX[size] * scale
    n = SUPERSAMPLE
    weight = 1.0 / (n * n)
    ordered = list(reversed(shapes))  # topmost first: a sample takes the first shape it hits
    pixels = []
    for py in range(size):
        row_shapes = [s for s in ordered if s.bbox[1] <= (py + 1) * scale and s.bbox[3] >= py * scale]
        for px in range(size):
            cand = [s for s in row_shapes if s.bbox[0] <= (px + 1) * scale and s.bbox[2] >= px * scale]
            cover = [0.0] * 5
            if cand:
                for sy in range(n):
                    y = (py + (sy + 0.5) / n) * scale
                    for sx in range(n):
                        x = (px + (sx + 0.5) / n) * scale
                        for s in cand:
                            d = s.dist(x, y)
                            if d < 0:
                                tone = OUTLINE if s.outline and d > -stroke else s.tone
                                cover[tone] += weight
                                break
            pixels.append(cover)
    return pixels


def colourize(cover, colours, size):
    rows = []
    for py in range(size):
        row = bytearray()
        for c in cover[py * size : (py + 1) * size]:
            a = sum(c)
            if a <= 0.0:
                row += b"\0\0\0\0"
                continue
            rgb = [sum(c[t] * colours[t][k] for t in range(5)) / a for k in range(3)]
            row += bytes([round(v) for v in rgb] + [min(255, round(a * 255))])
        rows.append(bytes(row))
    return rows


# ---------------------------------------------------------------------------------------------
# PNG and ICO


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def encode_png(rows, size):
    raw = bytearray()
    prev = bytes(size * 4)
    for row in rows:
        # Up filter where it pays: the pictures are mostly flat horizontal bands.
        up = bytes((row[i] - prev[i]) & 0xFF for i in range(len(row)))
        if sum(1 for b in up if b) < sum(1 for b in row if b):
            raw += b"\x02" + up
        else:
            raw += b"\x00" + row
        prev = row
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", ihdr)
        + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + png_chunk(b"IEND", b"")
    )


def encode_ico(images):
    """images: (size, png bytes) pairs, stored as PNG entries."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def decode_ico(blob):
    """Reads back an .ico of PNG entries: {size: (width, height, RGBA rows)}."""
    reserved, kind, count = struct.unpack_from("<HHH", blob, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    out = {}
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", blob, 6 + 16 * i)
        out[w or 256] = decode_png(blob[offset : offset + length])
    return out


def decode_png(blob):
    if blob[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("icon entry is not PNG data")
    pos, idat = 8, b""
    while pos < len(blob):
        length, kind = struct.unpack_from(">I4s", blob, pos)
        data = blob[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack_from(">IIBB", data)
            if (depth, colour) != (8, 6):
                raise ValueError("only 8-bit RGBA is read back")
        elif kind == b"IDAT":
            idat += data
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = w * 4
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return w, h, rows


def write_sheet(out_dir, path, zoom=3):
    """Each status folder a row, first on a light and then on a dark background: every icon
    enlarged, with its 48 and 32 px images at their real size beneath."""
    folders = list(PALETTES)
    cell_w, cell_h = 48 * zoom + 12, 48 * zoom + 12 + 54
    width, half_h = len(PICTURES) * cell_w, len(folders) * cell_h
    canvas = []
    for bg in ((246, 246, 242), (32, 35, 40)):
        canvas += [bytearray(bytes(bg) * width) for _ in range(half_h)]

    def blit(img, ox, oy, z):
        w, h, rows = img
        for y in range(h * z):
            row = rows[y // z]
            line = canvas[oy + y]
            for x in range(w * z):
                r, g, b, a = row[(x // z) * 4 : (x // z) * 4 + 4]
                k = (ox + x) * 3
                for j, v in enumerate((r, g, b)):
                    line[k + j] = (v * a + line[k + j] * (255 - a) + 127) // 255

    for fi, folder in enumerate(folders):
        for i in range(len(PICTURES)):
            with open(os.path.join(out_dir, folder, icon_name(i + 1)), "rb") as f:
                images = decode_ico(f.read())
            for half in range(2):
                ox, oy = i * cell_w + 6, half * half_h + fi * cell_h + 6
                blit(images[48], ox, oy, zoom)
                blit(images[48], ox, oy + 48 * zoom + 4, 1)
                blit(images[32], ox + 60, oy + 48 * zoom + 4, 1)
    raw = b"".join(b"\x00" + bytes(line) for line in canvas)
    ihdr = struct.pack(">IIBBBBB", width, len(canvas), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(
            b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(raw, 6))
            + png_chunk(b"IEND", b"")
        )


def icon_name(number):
    return "Room_%02d.ico" % number


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "files", "Graphics"))
    parser.add_argument("--sheet", help="also write an enlarged contact sheet PNG here")
    args = parser.parse_args(argv)

    for number, picture in enumerate(PICTURES, start=1):
        shapes = picture()
        cover = {size: render_coverage(shapes, size) for size in SIZES}
        for folder in PALETTES:
            colours = palette(folder)
            images = [(size, encode_png(colourize(cover[size], colours, size), size)) for size in SIZES]
            folder_dir = os.path.join(args.out, folder)
            os.makedirs(folder_dir, exist_ok=True)
            with open(os.path.join(folder_dir, icon_name(number)), "wb") as f:
                f.write(encode_ico(images))
    if args.sheet:
        write_sheet(args.out, args.sheet)


if __name__ == "__main__":
    main(sys.argv[1:])
