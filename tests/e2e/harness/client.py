"""One run of the client under test: its own HOME and XDG folders, a recorder registered as
the default browser, and what a user can see and do with its window."""
import os
import re
import subprocess
import time

from . import xlib
from .env import wait_until

TITLE = "Zintu"
# Schemes and types the recorder stands in for, so that whatever the client hands to the
# default handler ends up in its file.
RECORDED_TYPES = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                  "x-scheme-handler/tel", "x-scheme-handler/file", "text/plain", "text/html",
                  "inode/directory"]


class Profile:
    """HOME, XDG folders and the recorder of one test; can be used by several runs."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.data = os.path.join(root, "data")
        self.config = os.path.join(root, "config")
        self.cache = os.path.join(root, "cache")
        self.runtime = os.path.join(root, "runtime")
        for d in (self.home, self.data, self.config, self.cache, self.runtime):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.opened_log = os.path.join(root, "opened.txt")
        script = os.path.join(root, "recorder.sh")
        with open(script, "w") as f:
            f.write(f'#!/bin/sh\nprintf \'%s\\n\' "$1" >> "{self.opened_log}"\n')
        os.chmod(script, 0o755)
        apps = os.path.join(self.data, "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={script} %u\nMimeType={';'.join(RECORDED_TYPES)};\nNoDisplay=true\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for t in RECORDED_TYPES:
                f.write(f"{t}=recorder.desktop\n")

    def env(self, display_env):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home, "XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": self.config,
            "XDG_CACHE_HOME": self.cache, "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share", "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
        }
        env.update(display_env)
        return env

    def opened(self):
        """Every address the client handed to the default browser, in order."""
        try:
            with open(self.opened_log) as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []


class Client:
    def __init__(self, world, profile, log_name="client.log"):
        self.world = world
        self.profile = profile
        self.log = os.path.join(profile.root, log_name)
        self.proc = None
        self.started = None
        self.wid = None

    def start(self):
        self.started = time.monotonic()
        self.proc = self.world.procs.start([self.world.client_exe], log=self.log,
                                           env=self.profile.env(self.world.display_env),
                                           cwd=self.profile.home)
        return self

    def stop(self):
        if self.proc is not None:
            self.world.procs.stop(self.proc)

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-4000:]
        except FileNotFoundError:
            return ""

    # --- the window ----------------------------------------------------------------------
    def window(self, timeout=30):
        """The id of the client's viewable window titled "Zintu" (waits for it)."""
        x = self.world.x

        def find():
            if self.proc.poll() is not None:
                raise AssertionError(f"the client exited with {self.proc.returncode} before "
                                     f"showing its window:\n{self.log_text()}")
            ws = x.find_viewable(TITLE)
            return ws[0] if ws else None
        self.wid = wait_until(find, timeout, 0.02)
        if not self.wid:
            raise AssertionError(f"no window titled {TITLE!r} within {timeout}s:\n{self.log_text()}")
        return self.wid

    def windows(self):
        return self.world.x.find_viewable(TITLE)

    def through_start_up(self, timeout=30):
        """Waits until the client has handled what the X server sent it so far (it answers a
        ping from its event loop). Its window is viewable as soon as the window manager maps
        it, while the client may still be applying its start-up state; from here on, what it
        asked of the window manager then (show and focus: an activation that brings a
        minimized window back) is ahead of what the test asks next."""
        if not xlib.ping(self.world.display_env["DISPLAY"], self.wid, timeout):
            raise AssertionError(f"the client did not answer a ping within {timeout}s:\n"
                                 f"{self.log_text()}")

    def rect(self):
        return self.world.x.rect(self.wid)

    def grab(self):
        r = self.rect()
        return self.world.x.grab(r) if r else None

    def xtool(self, *args, check=True):
        r = subprocess.run(list(args), env=dict(os.environ, **self.world.display_env),
                           capture_output=True, text=True, timeout=30)
        if check and r.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {r.stderr}")
        return r.stdout

    def size(self):
        """Client-area width and height as xwininfo reports them."""
        out = self.xtool("xwininfo", "-id", str(self.wid))
        w = int(re.search(r"Width:\s+(\d+)", out).group(1))
        h = int(re.search(r"Height:\s+(\d+)", out).group(1))
        return w, h

    def min_size_hint(self):
        out = self.xtool("xprop", "-id", str(self.wid), "WM_NORMAL_HINTS")
        m = re.search(r"minimum size:\s*(\d+) by (\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def resize(self, w, h):
        self.xtool("xdotool", "windowsize", str(self.wid), str(w), str(h), check=False)

    def click(self, x, y):
        """A primary-button click at window coordinates (x, y)."""
        rx, ry, _, _ = self.rect()
        # Come from elsewhere, as a hand does: a pointer that is already in place when a new
        # page appears under it has not entered the page's element, and the engine drops the
        # click.
        self.xtool("xdotool", "mousemove", "--sync", str(rx + x + 40), str(ry + y + 40))
        self.xtool("xdotool", "mousemove", "--sync", str(rx + x), str(ry + y), "sleep", "0.1",
                   "click", "1")

    def close(self):
        """Closes the window the way a user does, through the window manager (the title bar's
        close button sends the same request)."""
        self.world.x.request_close(self.wid)

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None


def ocr(image):
    """The text an image shows (light text on the dark page), read by tesseract. Only the
    part that differs from the page background is read, enlarged four times."""
    box = image.bounding_box(lambda p: abs((p >> 16) - 0x07) + abs(((p >> 8) & 0xFF) - 0x06)
                             + abs((p & 0xFF) - 0x0B) > 24)
    if box is None:
        return ""
    x, y, w, h = box
    part = image.crop(x - 16, y - 16, w + 32, h + 32)
    png = subprocess.run(
        ["convert", "-size", f"{part.width}x{part.height}", "-depth", "8", "bgra:-",
         "-alpha", "off", "-colorspace", "Gray", "-negate", "-resize", "400%", "png:-"],
        input=part.data, capture_output=True, timeout=30).stdout
    # One thread per reader: several readers run side by side.
    r = subprocess.run(["tesseract", "stdin", "stdout", "--psm", "6"], input=png,
                       capture_output=True, timeout=60,
                       env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    return r.stdout.decode("utf-8", "replace")
