"""The window's icon: window "main" carries the program's own 32 x 32 icon, the 32-pixel
image of app/icons/icon.ico, in its _NET_WM_ICON property."""
import os
import re
import struct
import zlib

from harness.env import wait_until
from harness.world import ClientCase

ICON_GROUP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "icons",
                          "icon.ico")


def group_image(path, side):
    """The PNG bytes of the image of the given side in an icon-group file."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    for i in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if (w or 256) == side and (h or 256) == side:
            return data[offset:offset + size]
    raise AssertionError(f"no {side} px image in {path}")


def decode_rgba8(png):
    """Pixels of an 8-bit RGBA, non-interlaced PNG, as (r, g, b, a) tuples, rows from the top."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(png):
        length, kind = struct.unpack_from(">I4s", png, at)
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), f"unexpected PNG layout {header}"
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    return width, height, [tuple(r[x * 4:x * 4 + 4]) for r in rows for x in range(width)]


def net_wm_icon(client):
    """The window's _NET_WM_ICON cardinals, or None while it has none."""
    out = client.xtool("xprop", "-id", str(client.wid), "-notype", "-f", "_NET_WM_ICON", "32c",
                       "=$0+", "_NET_WM_ICON", check=False)
    m = re.match(r"_NET_WM_ICON=(.*)", out.strip())
    if not m or "not found" in out:
        return None
    return [int(v) for v in m.group(1).split(",")]


class WindowIcon(ClientCase):
    def test_main_window_carries_the_32_px_image_of_the_icon_group(self):
        width, height, want = decode_rgba8(group_image(ICON_GROUP, 32))
        self.assertEqual((width, height), (32, 32))
        self.assertTrue(any(p[3] == 0 for p in want) and any(p[3] == 255 for p in want),
                        "the reference image has transparent and opaque pixels")

        c = self.launch()
        c.window()
        values = wait_until(lambda: net_wm_icon(c), 10)
        self.assertIsNotNone(values, "the window has no _NET_WM_ICON")
        # One icon: its width, its height, then one ARGB cardinal per pixel, rows from the top.
        self.assertEqual(values[:2], [32, 32], "icon size")
        self.assertEqual(len(values), 2 + 32 * 32, "exactly one icon")
        got = [((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, (v >> 24) & 0xFF) for v in values[2:]]
        wrong = [i for i in range(len(want)) if got[i] != want[i]]
        self.assertEqual(wrong, [], f"{len(wrong)} pixels differ; first at ({wrong[0] % 32}, "
                                    f"{wrong[0] // 32}): {got[wrong[0]]} != {want[wrong[0]]}"
                         if wrong else "")
