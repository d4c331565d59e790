#!/usr/bin/env python3
"""Draws the application icon (a dark tile with waveform bars) and writes the
bundle icons into configuration/icons/. Run by hand when the artwork changes;
the outputs are committed."""
import os
import struct
import zlib

BACKGROUND_TOP = (0x1c, 0x1b, 0x24)
BACKGROUND_BOTTOM = (0x0e, 0x0e, 0x13)
BAR_LEFT = (0x8b, 0x5c, 0xf6)
BAR_RIGHT = (0x22, 0xd3, 0xee)
BARS = [0.26, 0.46, 0.70, 0.54, 0.36, 0.62, 0.30]  # heights, in tile units
CORNER = 0.22
SUPERSAMPLE = 8


def rounded_box(x, y, x0, y0, x1, y1, r):
    """Whether (x, y) lies inside the box with corner radius r."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sample(x, y):
    """Colour (r, g, b, a) of the point (x, y) of the unit tile."""
    if not rounded_box(x, y, 0.0, 0.0, 1.0, 1.0, CORNER):
        return (0, 0, 0, 0)
    span = 0.62
    step = span / (len(BARS) - 1)
    width = 0.075
    for i, h in enumerate(BARS):
        cx = 0.5 - span / 2 + i * step
        if rounded_box(x, y, cx - width / 2, 0.5 - h / 2, cx + width / 2, 0.5 + h / 2, width / 2):
            return mix(BAR_LEFT, BAR_RIGHT, (cx - 0.19) / span) + (255,)
    return mix(BACKGROUND_TOP, BACKGROUND_BOTTOM, y) + (255,)


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            colour = [round(c / acc[3]) if acc[3] else 0 for c in acc[:3]]
            row += bytes(colour + [round(alpha)])
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    folder = os.path.join(os.path.dirname(__file__), "..", "configuration", "icons")
    os.makedirs(folder, exist_ok=True)
    p32, p128, p256 = png(32), png(128), png(256)
    files = {
        "32x32.png": p32,
        "128x128.png": p128,
        "128x128@2x.png": p256,
        "icon.ico": ico([(32, p32), (128, p128), (256, p256)]),
        "icon.icns": icns([(b"icp5", p32), (b"ic07", p128), (b"ic08", p256)]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
