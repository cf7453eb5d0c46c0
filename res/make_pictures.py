#!/usr/bin/env python3
"""Draws the program's pictures (icons 128-130, splash bitmap 131) as PNG files,
each also at twice the size as <id>@2x.png for screens scaled by 2 (Qt picks
the @2x file there; the drawing is sampled finer, not enlarged).

Run from anywhere: python3 res/make_pictures.py. Standard library only; the
output is committed next to this script and compiled in by pingtide.qrc.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling per axis


def write_png(path, width, height, pixels):
    """pixels: list of rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def render(width, height, shade, scale=1):
    """shade(x, y) -> (r, g, b, a) floats 0..1 at a point; averaged over SS x SS
    samples per output pixel at scale 1 (fewer per pixel at a higher scale, as
    many per logical pixel). The output is width * scale x height * scale."""
    ss = max(1, SS // scale)
    n = ss * ss
    rows = []
    for py in range(height * scale):
        row = []
        for px in range(width * scale):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = shade((px + (sx + 0.5) / ss) / scale, (py + (sy + 0.5) / ss) / scale)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / n
            if alpha > 0:
                col = tuple(int(round(255 * acc[i] / acc[3])) for i in range(3))
            else:
                col = (0, 0, 0)
            row.append(col + (int(round(255 * alpha)),))
        rows.append(row)
    return rows


def over(top, bottom):
    """Composites colour top (r, g, b, a) over bottom."""
    ta = top[3]
    ba = bottom[3] * (1 - ta)
    a = ta + ba
    if a == 0:
        return (0, 0, 0, 0)
    return tuple((top[i] * ta + bottom[i] * ba) / a for i in range(3)) + (a,)


def ring(dist, radius, width):
    return abs(dist - radius) <= width / 2


# Icon 128: the program: a signal mast sending rings over a wave.
def icon_128(size):
    c = size / 2

    def shade(x, y):
        col = (0, 0, 0, 0)
        dx, dy = (x - c) / size, (y - c) / size
        d = math.hypot(dx, dy)
        if d <= 0.47:
            t = (y / size)
            col = (0.10 + 0.15 * t, 0.35 + 0.2 * t, 0.75 - 0.2 * t, 1.0)
        if d <= 0.47 and d >= 0.44:
            col = (0.05, 0.15, 0.40, 1.0)
        # rings sent from a point near the bottom centre, upper half only
        ox, oy = 0.5, 0.62
        rd = math.hypot(x / size - ox, y / size - oy)
        up = y / size < oy
        if d < 0.44 and up and any(ring(rd, r, 0.05) for r in (0.10, 0.20, 0.30)):
            col = over((1, 1, 1, 0.95), col)
        if math.hypot(x / size - ox, y / size - oy) <= 0.045:
            col = (1, 1, 1, 1)
        # the tide: a wave along the bottom of the disc
        wave = 0.74 + 0.04 * math.sin((x / size) * 2 * math.pi * 2)
        if d < 0.44 and y / size > wave:
            col = (0.15, 0.75, 0.80, 1.0)
        return col

    return shade


# Icon 129: the engines: a globe with meridians.
def icon_129(size):
    c = size / 2

    def shade(x, y):
        dx, dy = (x - c) / (size * 0.45), (y - c) / (size * 0.45)
        d = math.hypot(dx, dy)
        if d > 1:
            return (0, 0, 0, 0)
        col = (0.20, 0.60, 0.30, 1.0) if (dx * 3 + dy * 2) % 1.3 < 0.6 else (0.25, 0.50, 0.90, 1.0)
        if d > 0.92:
            return (0.05, 0.20, 0.35, 1.0)
        # meridians and parallels
        if abs(dy) < 0.03 or any(abs(abs(dy) - p) < 0.03 for p in (0.5,)):
            return (1, 1, 1, 1)
        half = math.sqrt(max(0.0, 1 - dy * dy))
        for k in (0.0, 0.5):
            if abs(abs(dx) - k * half) < 0.035:
                return (1, 1, 1, 1)
        return col

    return shade


# Icon 130: a result page with a tick.
def icon_130(size):
    def shade(x, y):
        u, v = x / size, y / size
        col = (0, 0, 0, 0)
        if 0.18 <= u <= 0.82 and 0.08 <= v <= 0.92:
            col = (1, 1, 1, 1)
            if u < 0.21 or u > 0.79 or v < 0.11 or v > 0.89:
                col = (0.3, 0.3, 0.35, 1)
            elif any(abs(v - l) < 0.02 for l in (0.25, 0.35, 0.45)) and 0.28 < u < 0.72:
                col = (0.6, 0.6, 0.7, 1)
        # tick
        def seg(ax, ay, bx, by, w):
            px, py = u - ax, v - ay
            qx, qy = bx - ax, by - ay
            t = max(0.0, min(1.0, (px * qx + py * qy) / (qx * qx + qy * qy)))
            return math.hypot(px - t * qx, py - t * qy) <= w
        if seg(0.35, 0.66, 0.47, 0.78, 0.06) or seg(0.47, 0.78, 0.72, 0.52, 0.06):
            col = (0.10, 0.60, 0.20, 1)
        return col

    return shade


# A 5x7 pixel font for the splash title.
GLYPHS = {
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "g": ["00000", "01111", "10001", "10001", "01111", "00001", "01110"],
    "t": ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    "d": ["00001", "00001", "01101", "10011", "10001", "10011", "01101"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
}


def text_mask(text, x0, y0, scale):
    def inside(x, y):
        gx = int((x - x0) // scale)
        gy = int((y - y0) // scale)
        if gy < 0 or gy >= 7 or gx < 0:
            return False
        idx, col = divmod(gx, 6)
        if idx >= len(text) or col == 5:
            return False
        return GLYPHS[text[idx]][gy][col] == "1"

    return inside


# Bitmap 131: the splash: an evening sea, the tide rolling in, rings rising
# from a mast, and the program's name.
def splash_131(width, height):
    title = text_mask("Pingtide", 24, 40, 5)
    version = text_mask("V1.51", 26, 92, 2)

    def shade(x, y):
        u, v = x / width, y / height
        # sky
        col = (0.10 + 0.45 * v, 0.25 + 0.40 * v, 0.55 + 0.25 * v, 1.0)
        # rings from the mast at the right
        mx, my = 0.78 * width, 0.62 * height
        rd = math.hypot(x - mx, y - my)
        if y < my and any(abs(rd - r) < 2.2 for r in (14, 28, 42, 56)):
            col = over((1, 1, 1, 0.85), col)
        if abs(x - mx) < 1.6 and my - 2 < y < 0.80 * height:
            col = (0.95, 0.95, 0.95, 1)
        if rd < 4:
            col = (1, 0.85, 0.35, 1)
        # sea with three wave bands
        for k, (base, amp, tint) in enumerate(((0.70, 0.020, (0.10, 0.45, 0.65)),
                                              (0.78, 0.025, (0.12, 0.55, 0.70)),
                                              (0.87, 0.030, (0.16, 0.68, 0.75)))):
            wave = base + amp * math.sin(u * 2 * math.pi * (2 + k) + k)
            if v > wave:
                col = tint + (1.0,)
                if v - wave < 0.012:
                    col = (0.90, 0.97, 1.0, 1.0)
        if title(x, y):
            col = (1, 1, 1, 1)
        elif title(x - 2, y - 2):
            col = over((0.05, 0.10, 0.25, 0.6), col)
        if version(x, y):
            col = (1, 0.95, 0.75, 1)
        # frame
        if x < 1 or y < 1 or x > width - 1 or y > height - 1:
            col = (0.05, 0.10, 0.25, 1)
        return col

    return shade


def main():
    for scale, suffix in ((1, ""), (2, "@2x")):
        for rid, maker in ((128, icon_128), (129, icon_129), (130, icon_130)):
            write_png(os.path.join(HERE, f"{rid}{suffix}.png"), 32 * scale, 32 * scale,
                      render(32, 32, maker(32), scale))
        write_png(os.path.join(HERE, f"131{suffix}.png"), 330 * scale, 190 * scale,
                  render(330, 190, splash_131(330, 190), scale))


if __name__ == "__main__":
    main()
