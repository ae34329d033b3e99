#!/usr/bin/env python3
"""Draws the scheduler's icon (a clock face on a blue disc) and writes resources/ovsched.ico
with 16, 32 and 48 pixel images. Run again after changing the drawing."""
import math
import os
import struct

BLUE = (0x1F, 0x6F, 0xB2)
WHITE = (0xFF, 0xFF, 0xFF)
DARK = (0x12, 0x3A, 0x5E)


def coverage_of_segment(px, py, ax, ay, bx, by, half_width):
    """1 when the point lies within half_width of the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= half_width


def colour_at(x, y):
    """Colour and alpha of one point of the unit square (0..1, y downwards)."""
    cx, cy = x - 0.5, y - 0.5
    r = math.hypot(cx, cy)
    if r > 0.48:
        return None
    if r > 0.40:
        return BLUE
    # Hands at ten past ten, and a hub.
    hour = math.radians(-60)   # towards 10 o'clock
    minute = math.radians(60)  # towards 2 o'clock
    if r < 0.05:
        return DARK
    if coverage_of_segment(cx, cy, 0, 0, 0.20 * math.sin(hour), -0.20 * math.cos(hour), 0.035):
        return DARK
    if coverage_of_segment(cx, cy, 0, 0, 0.30 * math.sin(minute), -0.30 * math.cos(minute), 0.025):
        return DARK
    # Hour marks.
    for i in range(12):
        a = math.radians(i * 30)
        if coverage_of_segment(cx, cy, 0.31 * math.sin(a), -0.31 * math.cos(a),
                               0.37 * math.sin(a), -0.37 * math.cos(a), 0.02):
            return BLUE
    return WHITE


def image(size, samples=4):
    """BGRA rows from the bottom up, each pixel averaged over samples x samples points."""
    rows = []
    for py in range(size - 1, -1, -1):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c:
                        total[0] += c[2]
                        total[1] += c[1]
                        total[2] += c[0]
                        total[3] += 255
            n = samples * samples
            alpha = total[3] // n
            if alpha:
                row += bytes([total[0] * 255 // total[3], total[1] * 255 // total[3],
                              total[2] * 255 // total[3], alpha])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def icon_entry(size):
    rows = image(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in rows:
        bits = bytearray(mask_row)
        for px in range(size):
            if row[px * 4 + 3] == 0:
                bits[px // 8] |= 0x80 >> (px % 8)
        mask += bits
    return header + b''.join(rows) + bytes(mask)


def main():
    sizes = [16, 32, 48]
    images = [icon_entry(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    path = os.path.join(os.path.dirname(__file__), '..', 'resources', 'ovsched.ico')
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
