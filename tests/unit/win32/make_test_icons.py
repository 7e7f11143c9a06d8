#!/usr/bin/env python3
"""Writes the icon files of the Win32 tests' own resources, in the BMP form of an .ico entry
(a BITMAPINFOHEADER of twice the height, the colour rows, then the AND mask, both from the
bottom row up), so that each test states the exact pixels and mask it feeds in.

  no_alpha.ico     32 x 32, 32 bits, every alpha byte 0: the top half pure blue, the bottom
                   half pure red; the mask black (opaque) on the left half, white on the right
  some_alpha.ico   32 x 32, 32 bits, pure green with alpha 128, one pixel (the top left)
                   with alpha 0; the mask all white
  monochrome.ico   32 x 32, 1 bit

Usage: make_test_icons.py <output folder>
"""
import os
import struct
import sys

SIDE = 32


def mask_rows(opaque):
    """The AND mask rows from the bottom up: bit 0 (black) opaque, 1 (white) transparent."""
    rows = b""
    for y in reversed(range(SIDE)):
        bits = 0
        for x in range(SIDE):
            bits = (bits << 1) | (0 if opaque(x, y) else 1)
        rows += bits.to_bytes(SIDE // 8, "big")  # 32 pixels: exactly one 4-byte row
    return rows


def bitmap_entry(bits, colour_rows, mask):
    colours = 2 if bits == 1 else 0
    header = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE * 2, 1, bits, 0,
                         len(colour_rows) + len(mask), 0, 0, colours, 0)
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00" if bits == 1 else b""
    return header + palette + colour_rows + mask


def icon_file(bits, entry):
    directory = struct.pack("<HHH", 0, 1, 1)
    directory += struct.pack("<BBBBHHII", SIDE, SIDE, 2 if bits == 1 else 0, 0, 1, bits,
                             len(entry), 6 + 16)
    return directory + entry


def bgra_rows(pixel):
    return b"".join(bytes(pixel(x, y)) for y in reversed(range(SIDE)) for x in range(SIDE))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    no_alpha = bgra_rows(lambda x, y: (255, 0, 0, 0) if y < SIDE // 2 else (0, 0, 255, 0))
    some_alpha = bgra_rows(lambda x, y: (0, 255, 0, 0 if (x, y) == (0, 0) else 128))
    mono = b"".join((0xAAAAAAAA).to_bytes(4, "big") for _ in range(SIDE))
    files = {
        "no_alpha.ico": icon_file(32, bitmap_entry(32, no_alpha, mask_rows(lambda x, y: x < SIDE // 2))),
        "some_alpha.ico": icon_file(32, bitmap_entry(32, some_alpha, mask_rows(lambda x, y: False))),
        "monochrome.ico": icon_file(1, bitmap_entry(1, mono, mask_rows(lambda x, y: True))),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
