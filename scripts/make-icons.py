#!/usr/bin/env python3
"""Draws the Zintu emblem and writes the client's icon files.

The emblem is a dark panel with its top right corner cut off, a red bar down its left
edge and a light "Z" in its middle, on a transparent background: the same shapes and
colours as the start page's retry box. Every size is drawn from the vector shapes
directly (no scaling of pixels), with anti-aliased edges.

Writes, relative to the repository root:
  web/icon.png               512 x 512, the start page's image
  app/icons/32x32.png        32 x 32
  app/icons/128x128.png      128 x 128
  app/icons/128x128@2x.png   256 x 256
  app/icons/icon.ico         six PNG images: 16, 24, 32, 48, 64 and 256 pixels

Every PNG is 8-bit RGBA, not interlaced. Only the standard library is used, and the
output is the same on every run.
"""

import math
import os
import struct
import sys
import zlib

# Shapes in a 512 x 512 design space: (colour RGBA, polygon as a list of points).
PANEL = (20, 18, 28, 255)
RED = (255, 30, 60, 255)
LIGHT = (232, 234, 246, 255)

SHAPES = [
    (PANEL, [(48, 48), (400, 48), (464, 112), (464, 464), (48, 464)]),
    (RED, [(48, 48), (80, 48), (80, 464), (48, 464)]),
    (LIGHT, [(144, 136), (384, 136), (384, 186), (216, 326), (384, 326), (384, 376),
             (144, 376), (144, 326), (312, 186), (144, 186)]),
]

SUBLINES = 5  # sub-scanlines per pixel row; horizontal coverage is exact


def coverage(points, size):
    """Fraction of every pixel that the polygon covers, rows from the top."""
    scale = size / 512.0
    pts = [(x * scale, y * scale) for x, y in points]
    edges = list(zip(pts, pts[1:] + pts[:1]))
    cov = [[0.0] * size for _ in range(size)]
    for row in range(size):
        line = cov[row]
        for k in range(SUBLINES):
            y = row + (k + 0.5) / SUBLINES
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                a = max(0.0, a)
                b = min(float(size), b)
                first = int(math.floor(a))
                last = int(math.ceil(b))
                for px in range(first, last):
                    part = min(b, px + 1) - max(a, px)
                    if part > 0:
                        line[px] += part / SUBLINES
    return cov


def render(size):
    """RGBA rows (straight alpha) of the emblem at `size` x `size` pixels."""
    # Premultiplied accumulation, composited shape over shape.
    acc = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    for colour, points in SHAPES:
        cov = coverage(points, size)
        r, g, b, a = (c / 255.0 for c in colour)
        for y in range(size):
            for x in range(size):
                c = min(1.0, cov[y][x]) * a
                if c <= 0.0:
                    continue
                p = acc[y][x]
                p[0] = r * c + p[0] * (1 - c)
                p[1] = g * c + p[1] * (1 - c)
                p[2] = b * c + p[2] * (1 - c)
                p[3] = c + p[3] * (1 - c)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            pr, pg, pb, pa = acc[y][x]
            if pa <= 0.0:
                row += b"\0\0\0\0"
                continue
            row += bytes((round(255 * pr / pa), round(255 * pg / pa), round(255 * pb / pa),
                          round(255 * pa)))
        rows.append(bytes(row))
    return rows


def png(rows, size):
    """A PNG file: 8-bit RGBA, not interlaced, every row with filter type 1 (Sub)."""
    raw = bytearray()
    for row in rows:
        raw.append(1)
        prev = b"\0\0\0\0"
        for i in range(0, len(row), 4):
            cur = row[i:i + 4]
            raw += bytes((c - p) & 0xFF for c, p in zip(cur, prev))
            prev = cur

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file whose images are stored as PNGs. `images` is [(size, png bytes)]."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return out


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    sizes = [16, 24, 32, 48, 64, 128, 256, 512]
    pngs = {s: png(render(s), s) for s in sizes}
    outputs = {
        "web/icon.png": pngs[512],
        "app/icons/32x32.png": pngs[32],
        "app/icons/128x128.png": pngs[128],
        "app/icons/128x128@2x.png": pngs[256],
        "app/icons/icon.ico": ico([(s, pngs[s]) for s in (16, 24, 32, 48, 64, 256)]),
    }
    for path, data in outputs.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        print(f"{path}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
