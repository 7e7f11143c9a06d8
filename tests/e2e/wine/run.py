#!/usr/bin/env python3
"""zintu.exe end to end under Wine: the real program on Xvfb with openbox, through Wine's X11
driver, in a Wine prefix of its own. Looked at as a player would, with the X tools (xdotool,
xwininfo, xprop, screenshots), and where Wine does not show a thing to X11 (a window's size
limits, the dialog's controls and focus, a program's exit status) through the probe, a small
Win32 program of ours running beside it.

    run.py --client zintu.exe --probe wine_probe.exe --icons icon.ico --prefix <folder>
           [--artifacts <folder>] [unittest arguments]
"""
import argparse
import ctypes
import ctypes.util
import functools
import glob
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import env  # noqa: E402

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
SCREEN = (2560, 1600)
FATAL_STATUS = 0xC0000409  # the fail-fast exit
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
DIALOG_TEXT = ("Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
               f'<A HREF="{DOWNLOAD_PAGE}">{DOWNLOAD_PAGE}</A>\n\n'
               "You may have it installed on another user account, but it is not available for this one.\n")
BACKGROUND = (7, 6, 11)

OPTIONS = None
ENV = None

# Each look asks Wine or X11 again: ten a second at most.
wait_until = functools.partial(env.wait_until, interval=0.1)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*args, timeout=60, check=True):
    result = subprocess.run([WINE, *args], env=ENV, capture_output=True, text=True, timeout=timeout,
                            stdin=subprocess.DEVNULL)
    if check and result.returncode != 0:
        raise RuntimeError(f"wine {' '.join(args)} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def probe(*args):
    """One JSON answer of the probe. A probe that does not answer within 15 s (Wine can stall
    a starting program on a loaded machine) is ended and asked again, twice at most."""
    for attempt in range(3):
        try:
            return json.loads(wine(OPTIONS.probe, *args, timeout=15).strip().splitlines()[-1])
        except subprocess.TimeoutExpired:
            if attempt == 2:
                raise
    return None


def restart_wine_server():
    subprocess.run([WINESERVER, "-k"], env=ENV, capture_output=True, timeout=30)
    subprocess.run([WINESERVER, "-w"], env=ENV, capture_output=True, timeout=60)
    # A server that stays between the programs of a case, so that each starts at once, with
    # the prefix's services already up before the first of them.
    subprocess.run([WINESERVER, "-p60"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)
    subprocess.run([WINE, "wineboot"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


def set_dpi(dpi):
    """Wine's display scale. It takes full effect only in a freshly started Wine server."""
    wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi),
         "/f")
    restart_wine_server()


def x(*args):
    return subprocess.run(list(args), env=ENV, capture_output=True, text=True, timeout=30).stdout


def x_window(title, timeout=10):
    """The X window of the top-level Win32 window titled `title`, or None when none shows
    within `timeout` seconds. A search can come back empty while other windows come and go
    (the default handler's program, say), so it is tried again until then."""
    def search():
        found = x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
        return found[0] if found else None
    return wait_until(search, timeout)


def x_geometry(window):
    info = x("xwininfo", "-id", window)
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]), values.get("Map State"))


def screenshot(path=None):
    """The whole screen as (width, height, RGB bytes); saved as a PNG too when `path` is given."""
    raw = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"], env=ENV,
                         capture_output=True, timeout=60).stdout
    if path:
        subprocess.run(["convert", "-size", f"{SCREEN[0]}x{SCREEN[1]}", "-depth", "8", "rgb:-", path],
                       input=raw, capture_output=True, timeout=60)
    return raw


def pixel(raw, px, py):
    i = (py * SCREEN[0] + px) * 3
    return tuple(raw[i:i + 3])


# ---- the window's icon as X11 carries it ----

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]


def x_icons(window):
    """The images of _NET_WM_ICON: {(width, height): [(r, g, b, a), ...]}."""
    display = _x11.XOpenDisplay(ENV["DISPLAY"].encode())
    try:
        atom = _x11.XInternAtom(display, b"_NET_WM_ICON", 0)
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        _x11.XGetWindowProperty(display, int(window), atom, 0, 1 << 22, 0, 0, ctypes.byref(kind),
                                ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                ctypes.byref(data))
        # Format 32 arrives as C longs.
        values = list((ctypes.c_ulong * count.value).from_address(data.value)) if data.value else []
        if data.value:
            _x11.XFree(data)
    finally:
        _x11.XCloseDisplay(display)
    icons, i = {}, 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        argb = values[i + 2:i + 2 + w * h]
        icons[(w, h)] = [((p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255) for p in argb]
        i += 2 + w * h
    return icons


def icon_file_image(side):
    """The RGBA pixels of the icon file's image of that size, decoded by ImageMagick."""
    with open(OPTIONS.icons, "rb") as f:
        data = f.read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    for n in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * n)
        if (w or 256) == side:
            raw = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=data[offset:offset + size],
                                 capture_output=True, timeout=30, check=True).stdout
            return [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]
    raise AssertionError(f"the icon file has no {side} px image")


# ---- the client ----

def roaming_folder():
    found = glob.glob(os.path.join(OPTIONS.prefix, "drive_c", "users", "*", "AppData", "Roaming"))
    found = [f for f in found if "/Public/" not in f]
    if not found:
        raise RuntimeError("the Wine user has no roaming folder")
    return found[0]


def state_file():
    return os.path.join(roaming_folder(), "gg.zintu.client", ".window-state.json")


class Client:
    """zintu.exe started by the probe, which reports its process id at once and its status and
    standard error when it ends."""

    def __init__(self):
        self.process = subprocess.Popen([WINE, OPTIONS.probe, "run", OPTIONS.client], env=ENV,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL, text=True)
        self.result = None
        # Every wait on the probe has a limit: a stalled Wine fails the case, not the whole run.
        if not select.select([self.process.stdout], [], [], 60)[0]:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the probe did not report the client's process within 60 s")
        self.pid = json.loads(self.process.stdout.readline())["pid"]

    def windows(self):
        return probe("windows", str(self.pid))["windows"]

    def window(self, kind):
        for w in self.windows():
            if w["class"] == kind:
                return w
        return None

    def dialog(self):
        return probe("dialog", str(self.pid))

    def wait_shown(self):
        """Waits for window "main" and the dialog, on the screen."""
        def shown():
            main, box = self.window("umbra-window"), self.window("#32770")
            return (main and box and main["visible"] and box["visible"] and x_window("Zintu", 0)
                    and x_window("Error", 0))
        if not wait_until(shown, 40):
            raise AssertionError(f"window \"main\" and the dialog did not both appear: {self.windows()}")

    def press_ok(self):
        """Focuses the dialog and presses Return on its OK button."""
        box = x_window("Error")
        if box is None:
            raise AssertionError(f"the dialog is not on the screen: {self.windows()}")
        x("xdotool", "windowactivate", "--sync", box)
        if not wait_until(lambda: self.dialog()["focus"] == "Button:OK", 10):
            x("xdotool", "key", "--window", box, "Tab")
        x("xdotool", "key", "Return")

    def finish(self, timeout=30):
        if self.result is None:
            try:
                out, _ = self.process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                try:
                    out, _ = self.process.communicate(timeout=15)
                except subprocess.TimeoutExpired:
                    out = ""  # a program the probe started still holds the pipe
            lines = [line for line in out.splitlines() if line.strip()]
            self.result = json.loads(lines[-1]) if lines else {"status": None, "stderr": ""}
        return self.result

    def kill(self):
        if self.process.poll() is None:
            subprocess.run([WINE, "taskkill", "/f", "/pid", str(self.pid)], env=ENV, capture_output=True,
                           timeout=30)
            self.finish(timeout=15)


class WindowsClient(unittest.TestCase):
    def setUp(self):
        self.clients = []
        # Nothing left from another case: no window-state file, no recorded address.
        shutil.rmtree(os.path.dirname(state_file()), ignore_errors=True)
        if os.path.exists(OPENED):
            os.remove(OPENED)

    def tearDown(self):
        result = self._outcome.result
        failed = any(test is self for test, _ in result.errors + result.failures)
        if failed and OPTIONS.artifacts:
            screenshot(os.path.join(OPTIONS.artifacts, f"{self._testMethodName}.png"))
        for client in self.clients:
            client.kill()

    def launch(self):
        client = Client()
        self.clients.append(client)
        client.wait_shown()
        return client

    def assert_fatal_end(self, client):
        result = client.finish()
        self.assertEqual(result["status"], FATAL_STATUS, result)
        self.assertTrue(result["stderr"].startswith("Failed to setup app: "), result)

    def test_1_start_shows_the_window_and_the_dialog(self):
        client = self.launch()
        main = client.window("umbra-window")
        self.assertEqual(main["title"], "Zintu")
        self.assertEqual(main["client"], [1600, 900])
        # X11 shows the client area alone, inside openbox's frame.
        zintu = x_window("Zintu")
        self.assertEqual(x_geometry(zintu)[2:4], (1600, 900))

        answer = client.dialog()
        self.assertEqual(answer["dialog"]["title"], "Error")
        self.assertFalse(answer["owner"])
        links = [c for c in answer["controls"] if c["class"] == "SysLink"]
        buttons = [c for c in answer["controls"] if c["class"] == "Button" and c["visible"]]
        self.assertEqual([link["text"] for link in links], [DIALOG_TEXT])
        self.assertEqual([b["text"] for b in buttons], ["OK"])
        # The focus starts on OK; Tab moves between OK and the link.
        self.assertEqual(answer["focus"], "Button:OK")
        error_box = x_window("Error")
        x("xdotool", "windowactivate", "--sync", error_box)
        x("xdotool", "key", "Tab")
        self.assertTrue(wait_until(lambda: client.dialog()["focus"].startswith("SysLink:"), 10))
        x("xdotool", "key", "Tab")
        self.assertTrue(wait_until(lambda: client.dialog()["focus"] == "Button:OK", 10))

        raw = screenshot(os.path.join(OPTIONS.artifacts, "start.png") if OPTIONS.artifacts else None)
        # The error icon: a red sign beside the text.
        icons = [c for c in answer["controls"] if c["class"] == "Static" and c["visible"]]
        self.assertTrue(icons, answer)
        left, top, width, height = icons[0]["rect"]
        reds = [pixel(raw, left + i, top + j) for i in range(width) for j in range(height)]
        self.assertGreater(sum(1 for r, g, b in reds if r > 150 and g < 80 and b < 80), len(reds) // 8)

        # Where the dialog does not cover it, the window shows the background colour.
        wx, wy, ww, wh, _ = x_geometry(zintu)
        dx, dy, dw, dh, _ = x_geometry(error_box)
        points = [(wx + ww * i // 10, wy + wh * j // 10) for i in range(1, 10) for j in range(1, 10)]
        points = [(px, py) for px, py in points if not (dx - 30 <= px < dx + dw + 30 and dy - 40 <= py < dy + dh + 30)]
        self.assertGreater(len(points), 60)
        self.assertEqual({pixel(raw, px, py) for px, py in points}, {BACKGROUND})

        # The window's icon is the program's: the 32 px image of its icon group.
        icons = x_icons(zintu)
        self.assertIn((32, 32), icons, list(icons))
        expected = icon_file_image(32)
        shown = icons[(32, 32)]
        for n, (want, got) in enumerate(zip(expected, shown)):
            if want[3] == 0:
                self.assertEqual(got[3], 0, f"pixel {n}")
            else:
                self.assertEqual(got, want, f"pixel {n}")

        client.press_ok()
        self.assert_fatal_end(client)

    def test_2_minimum_client_size_holds_in_each_direction(self):
        client = self.launch()
        main = client.window("umbra-window")
        frame_w = main["outer"][2] - main["client"][0]
        frame_h = main["outer"][3] - main["client"][1]
        cases = [
            ((10, 10), [1024, 600]),
            ((10, 900 + frame_h), [1024, 900]),     # the width alone is held
            ((1600 + frame_w, 10), [1600, 600]),    # the height alone is held
            ((1100 + frame_w, 700 + frame_h), [1100, 700]),  # above both limits: as asked
        ]
        for (width, height), expected in cases:
            with self.subTest(outer=(width, height)):
                self.assertEqual(probe("shrink", str(client.pid), str(width), str(height))["client"], expected)
        client.press_ok()
        self.assert_fatal_end(client)

    def test_3_link_opens_the_download_page_and_ok_ends_the_process(self):
        client = self.launch()
        box = x_window("Error")
        x("xdotool", "windowactivate", "--sync", box)
        # The link as the player sees it: the blue text inside the dialog.
        raw = screenshot()
        bx, by, bw, bh, _ = x_geometry(box)
        blue = [(px, py) for py in range(by, by + bh) for px in range(bx, bx + bw)
                if (lambda p: p[2] > 150 and p[0] < 100 and p[2] - p[1] > 60)(pixel(raw, px, py))]
        self.assertTrue(blue, "no link text on the dialog")
        blue.sort()
        px, py = blue[len(blue) // 2]
        x("xdotool", "mousemove", "--sync", str(px), str(py), "click", "1")
        def opened():
            if not os.path.exists(OPENED):
                return None
            with open(OPENED) as f:
                return f.read()
        self.assertEqual(wait_until(opened, 20), DOWNLOAD_PAGE, "the default handler was not given the page")
        # The dialog stays until OK.
        self.assertIsNotNone(client.window("#32770"))
        client.press_ok()
        self.assert_fatal_end(client)
        self.assertFalse(os.path.exists(state_file()), "a window-state file was written")

    def test_4_second_copy_hands_over_and_restores_the_window(self):
        client = self.launch()
        zintu = x_window("Zintu")
        x("xdotool", "windowminimize", "--sync", zintu)
        self.assertTrue(wait_until(lambda: client.window("umbra-window")["minimized"], 10))

        second = subprocess.run([WINE, OPTIONS.probe, "run", OPTIONS.client], env=ENV, capture_output=True,
                                text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual(json.loads(second.stdout.strip().splitlines()[-1])["status"], 0, second.stdout)

        def restored():
            main = client.window("umbra-window")
            return main and not main["minimized"] and main["visible"] and main["foreground"]
        self.assertTrue(wait_until(restored, 15), client.windows())
        self.assertEqual(x_geometry(zintu)[4], "IsViewable")
        self.assertTrue(wait_until(lambda: x("xdotool", "getactivewindow").strip() == zintu, 10))
        # Still one window "main" and one dialog: the second copy made none.
        self.assertEqual([w["class"] for w in client.windows() if w["class"] in ("umbra-window", "#32770")].count(
            "umbra-window"), 1)
        client.press_ok()
        self.assert_fatal_end(client)

    def test_5_fatal_end_leaves_the_window_state_file_alone(self):
        folder = os.path.dirname(state_file())
        os.makedirs(folder, exist_ok=True)
        saved = ('{\n  "main": {\n    "width": 1200,\n    "height": 700,\n    "x": 40,\n    "y": 30,\n'
                 '    "prev_x": 0,\n    "prev_y": 0,\n    "maximized": false,\n    "visible": true,\n'
                 '    "decorated": true,\n    "fullscreen": false\n  }\n}').encode()
        with open(state_file(), "wb") as f:
            f.write(saved)
        os.utime(state_file(), (1_700_000_000, 1_700_000_000))
        client = self.launch()
        client.press_ok()
        self.assert_fatal_end(client)
        with open(state_file(), "rb") as f:
            self.assertEqual(f.read(), saved)
        self.assertEqual(os.stat(state_file()).st_mtime, 1_700_000_000)
        self.assertEqual(os.listdir(folder), [".window-state.json"])

    def test_6_at_150_percent_the_client_area_scales(self):
        set_dpi(144)
        try:
            client = self.launch()
            main = client.window("umbra-window")
            self.assertEqual(main["client"], [2400, 1350])
            self.assertEqual(x_geometry(x_window("Zintu"))[2:4], (2400, 1350))
            self.assertEqual(probe("shrink", str(client.pid), "10", "10")["client"], [1536, 900])
            client.press_ok()
            self.assert_fatal_end(client)
        finally:
            for client in self.clients:
                client.kill()
            set_dpi(96)


OPENED = None


def start_display(workdir, procs):
    xvfb, display = env.start_xvfb(SCREEN, os.path.join(workdir, "xvfb.log"))
    procs.append(xvfb)
    display_env = dict(os.environ, DISPLAY=display)
    procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=display_env, stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(workdir, "openbox.log"), "w")))
    if not wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                           env=display_env, capture_output=True, text=True).stdout, 20):
        raise RuntimeError("openbox did not start")
    return display_env


def prepare_prefix():
    """A prefix with Wine's X11 driver, made once; the https handler is the probe's recorder."""
    ready = os.path.join(OPTIONS.prefix, ".ready")
    if not os.path.exists(ready):
        shutil.rmtree(OPTIONS.prefix, ignore_errors=True)
        subprocess.run([WINE, "wineboot", "-i"], env=ENV, capture_output=True, timeout=300)
        subprocess.run([WINESERVER, "-w"], env=ENV, capture_output=True, timeout=120)
        open(ready, "w").close()
    command = f'"{windows_path(OPTIONS.probe)}" record "{windows_path(OPENED)}" "%1"'
    wine("reg", "add", r"HKLM\Software\Classes\https\shell\open\command", "/ve", "/d", command, "/f")
    set_dpi(96)


def main():
    global OPTIONS, ENV, OPENED
    parser = argparse.ArgumentParser()
    for name in ("--client", "--probe", "--icons", "--prefix"):
        parser.add_argument(name, required=True)
    parser.add_argument("--artifacts")
    OPTIONS, rest = parser.parse_known_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert"):
        if not shutil.which(tool):
            print(f"missing tool: {tool}", file=sys.stderr)
            return 1
    OPTIONS.prefix = os.path.abspath(OPTIONS.prefix)
    if OPTIONS.artifacts:
        os.makedirs(OPTIONS.artifacts, exist_ok=True)
    OPENED = os.path.join(OPTIONS.prefix + "-opened.txt")
    started = time.monotonic()
    procs = []
    workdir = tempfile.mkdtemp(prefix="zintu-wine-e2e-")
    try:
        ENV = start_display(workdir, procs)
        ENV.update(WINEPREFIX=OPTIONS.prefix, WINEDEBUG="-all", LANG="C.UTF-8",
                   WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=;mshtml=")
        prepare_prefix()
        program = unittest.main(module=__name__, argv=[sys.argv[0], *rest], exit=False, verbosity=2)
        ok = program.result.wasSuccessful()
    finally:
        subprocess.run([WINESERVER, "-k"], env=ENV or os.environ, capture_output=True, timeout=30)
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"wine e2e: {time.monotonic() - started:.1f} s")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
