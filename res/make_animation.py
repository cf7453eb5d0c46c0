#!/usr/bin/env python3
"""Writes the progress window's clip (101.gif) and the result pages' picture
(globegraphic.gif) as GIF89a files, drawn pixel by pixel and LZW-encoded here.

    python3 res/make_animation.py        # rewrites both files beside this script

The clip: a globe turning while a ping goes out from it in rings; 34 x 36
pixels, 41 frames of 40 ms, repeating without end; 101@2x.gif is the same clip
drawn at 68 x 72 pixels for screens scaled by 2.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette (16 entries): index 0 is transparent.
PALETTE = [
    (255, 255, 255),  # 0 background (transparent)
    (16, 56, 120),    # 1 globe outline
    (58, 120, 200),   # 2 sea
    (98, 170, 235),   # 3 sea, lit side
    (60, 150, 70),    # 4 land
    (110, 190, 100),  # 5 land, lit side
    (250, 160, 30),   # 6 ping ring
    (255, 210, 120),  # 7 faded ring
    (30, 30, 30),     # 8 dark text
    (200, 220, 245),  # 9 pale glow
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]


def lzw_encode(pixels, min_code_size):
    """GIF's variable-width LZW over a list of palette indexes."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    prefix = ()
    for p in pixels:
        candidate = prefix + (p,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4000:
            table[candidate] = next_code
            next_code += 1
            # The decoder widens its codes as soon as the next free code no
            # longer fits; keep in step with it.
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        prefix = (p,)
    if prefix:
        emit(table[prefix], width)
        if next_code + 1 > (1 << width) and width < 12:
            width += 1
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path, width, height, frames, delay_cs, loop):
    palette_bits = 4  # 16 colours
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | ((palette_bits - 1) << 4) | (palette_bits - 1), 0, 0)
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    if loop:
        data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for pixels in frames:
        # Graphic control: dispose to background, transparent index 0.
        data += b"\x21\xF9\x04" + bytes((0x08 | 0x01,)) + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data.append(palette_bits)
        data += sub_blocks(lzw_encode(pixels, palette_bits))
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


def land(lon, lat):
    """A made-up map: True where there is land at this longitude/latitude (radians)."""
    v = (math.sin(2.0 * lon + 0.5) * math.cos(3.0 * lat)
         + 0.6 * math.sin(3.0 * lon - 1.0 + 2.0 * lat)
         + 0.3 * math.cos(5.0 * lon + 4.0 * lat))
    return v > 0.35


def draw_globe(canvas, width, cx, cy, radius, turn):
    for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
        for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
            dx = (x + 0.5 - cx) / radius
            dy = (y + 0.5 - cy) / radius
            d = dx * dx + dy * dy
            if d > 1.0:
                continue
            if d > 0.82:
                canvas[y * width + x] = 1
                continue
            dz = math.sqrt(1.0 - d)
            lat = math.asin(-dy)
            lon = math.atan2(dx, dz) + turn
            lit = (dx * -0.5 + dy * -0.5 + dz * 0.7) > 0.35
            if land(lon, lat):
                canvas[y * width + x] = 5 if lit else 4
            else:
                canvas[y * width + x] = 3 if lit else 2


def draw_ring(canvas, width, height, cx, cy, radius, colour, half_width=0.55):
    for y in range(height):
        for x in range(width):
            r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if abs(r - radius) < half_width and canvas[y * width + x] == 0:
                canvas[y * width + x] = colour


def clip_frames(scale=1):
    """The clip at scale times its size (the same drawing, finer)."""
    width, height, count = 34 * scale, 36 * scale, 41
    frames = []
    for i in range(count):
        canvas = [0] * (width * height)
        # Two rings leave the globe in turn and fade as they grow.
        for offset in (0, count // 2):
            phase = ((i + offset) % count) / count
            radius = (9.5 + phase * 8.0) * scale
            draw_ring(canvas, width, height, 17.0 * scale, 19.0 * scale, radius, 6 if phase < 0.55 else 7,
                      0.55 * scale)
        draw_globe(canvas, width, 17.0 * scale, 19.0 * scale, 9.0 * scale, 2.0 * math.pi * i / count)
        frames.append(canvas)
    return width, height, frames


def globe_picture():
    width = height = 96
    canvas = [0] * (width * height)
    for radius, colour in ((46.0, 7), (42.0, 6), (38.0, 9)):
        draw_ring(canvas, width, height, 48.0, 48.0, radius, colour)
    draw_globe(canvas, width, 48.0, 48.0, 34.0, 0.8)
    return width, height, [canvas]


def main():
    w, h, frames = clip_frames()
    write_gif(os.path.join(HERE, "101.gif"), w, h, frames, 4, True)
    # For screens scaled by 2: Qt-side code picks the @2x clip there.
    w, h, frames = clip_frames(2)
    write_gif(os.path.join(HERE, "101@2x.gif"), w, h, frames, 4, True)
    w, h, frames = globe_picture()
    write_gif(os.path.join(HERE, "globegraphic.gif"), w, h, frames, 0, False)


if __name__ == "__main__":
    main()
