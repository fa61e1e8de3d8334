#!/usr/bin/env python3
"""Draws the UI's own small pictures (logo, avatar, donation picture, favicon)
as PNG files with nothing but the standard library, so that they can be
re-made at any time: python3 scripts/make-pictures.py (run in web/)."""
import math
import struct
import zlib

SS = 4  # supersampling per axis, for smooth edges


def png_bytes(width, height, pixels):
    """pixels: list of rows of (r, g, b, a) tuples."""
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def render(width, height, shapes, background=(0, 0, 0, 0)):
    """shapes: list of (inside(x, y) -> bool, rgba); later shapes paint over earlier ones."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    col = background
                    for inside, rgba in shapes:
                        if inside(x, y):
                            col = blend(col, rgba)
                    a = col[3] / 255
                    acc[0] += col[0] * a
                    acc[1] += col[1] * a
                    acc[2] += col[2] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                row.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha * 255)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def blend(under, over):
    a = over[3] / 255
    if a >= 1:
        return over
    ua = under[3] / 255
    oa = a + ua * (1 - a)
    if oa == 0:
        return (0, 0, 0, 0)
    return tuple(int((over[i] * a + under[i] * ua * (1 - a)) / oa) for i in range(3)) + (int(oa * 255),)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1, radius=0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def wave(x0, y0, length, amp, width):
    """A vertical wavy stroke (steam)."""
    def inside(x, y):
        if not (y0 <= y <= y0 + length):
            return False
        t = (y - y0) / length
        cx = x0 + amp * math.sin(t * 2 * math.pi)
        return abs(x - cx) <= width / 2
    return inside


BLUE = (22, 93, 255, 255)
LIGHT_BLUE = (64, 128, 255, 255)
WHITE = (255, 255, 255, 255)
CREAM = (255, 247, 232, 255)
BROWN = (121, 72, 42, 255)
COFFEE = (88, 50, 28, 255)
RED = (245, 63, 63, 255)


def logo(size):
    s = size / 32
    return render(size, size, [
        (rect(0, 0, 32 * s, 32 * s, 7 * s), BLUE),
        # a stacked-disc database sign
        (rect(7 * s, 9 * s, 25 * s, 23 * s), WHITE),
        (ellipse(16 * s, 23 * s, 9 * s, 3.5 * s), WHITE),
        (lambda x, y: ellipse(16 * s, 14 * s, 9 * s, 3.5 * s)(x, y) and y > 14 * s and not ellipse(16 * s, 12.6 * s, 9 * s, 3.5 * s)(x, y), LIGHT_BLUE),
        (lambda x, y: ellipse(16 * s, 19 * s, 9 * s, 3.5 * s)(x, y) and y > 19 * s and not ellipse(16 * s, 17.6 * s, 9 * s, 3.5 * s)(x, y), LIGHT_BLUE),
        (ellipse(16 * s, 9 * s, 9 * s, 3.5 * s), (210, 226, 255, 255)),
    ])


def avatar(size):
    s = size / 64
    return render(size, size, [
        (circle(32 * s, 32 * s, 32 * s), (232, 243, 255, 255)),
        (circle(32 * s, 25 * s, 11 * s), LIGHT_BLUE),
        (lambda x, y: circle(32 * s, 62 * s, 22 * s)(x, y) and circle(32 * s, 32 * s, 31.5 * s)(x, y), LIGHT_BLUE),
    ])


def donation(size):
    s = size / 240
    cup = rect(62 * s, 100 * s, 162 * s, 190 * s, 18 * s)
    return render(size, size, [
        (rect(0, 0, 240 * s, 240 * s, 20 * s), CREAM),
        (wave(92 * s, 40 * s, 48 * s, 6 * s, 7 * s), (200, 180, 160, 255)),
        (wave(112 * s, 30 * s, 58 * s, 6 * s, 7 * s), (200, 180, 160, 255)),
        (wave(132 * s, 40 * s, 48 * s, 6 * s, 7 * s), (200, 180, 160, 255)),
        (ring(168 * s, 135 * s, 24 * s, 13 * s), BROWN),
        (cup, BROWN),
        (rect(70 * s, 100 * s, 154 * s, 112 * s, 5 * s), COFFEE),
        (rect(40 * s, 192 * s, 200 * s, 204 * s, 6 * s), BROWN),
        # a heart on the cup
        (circle(104 * s, 139 * s, 10 * s), RED),
        (circle(120 * s, 139 * s, 10 * s), RED),
        (polygon([(95.5 * s, 144 * s), (128.5 * s, 144 * s), (112 * s, 166 * s)]), RED),
    ])


def ico_from_png(png, size):
    header = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    write('src/assets/logo.png', png_bytes(32, 32, logo(32)))
    write('src/assets/avatar.png', png_bytes(64, 64, avatar(64)))
    pay = png_bytes(240, 240, donation(240))
    write('public/img/pay.png', pay)
    write('../resources/img/pay.png', pay)
    write('public/favicon.ico', ico_from_png(png_bytes(32, 32, logo(32)), 32))
