"""The client's window: its size and minimum size, its colour before the first paint, the
browser profile that survives a restart, the exit code when it is closed, and fullscreen
toggles sent by the game site faster than the window manager answers them."""
import os
import threading
import time

from harness import site as site_module
from harness.world import ClientCase

BACKGROUND = 0x07060B


def near_background(p, tolerance=3):
    return all(abs(((p >> s) & 0xFF) - ((BACKGROUND >> s) & 0xFF)) <= tolerance for s in (16, 8, 0))


def light(p):
    r, g, b = (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF
    return r + g + b > 3 * 170


# A page of the game site that sends `n` fullscreen toggles at once (all in flight together)
# and reports when every one has been answered.
TOGGLE_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>toggles</title></head><body>
<script src="/report.js" data-page="toggles"></script>
<script>
(async () => {
  const query = new URLSearchParams(location.search);
  const n = Number(query.get("n"));
  const invoke = (cmd) => window.__UMBRA_INTERNALS__.invoke(cmd);
  const answers = await Promise.all(Array.from({ length: n }, () =>
      invoke("toggle_fullscreen").then((v) => JSON.stringify(v), (e) => "rejected: " + e)));
  fetch("/report", { method: "POST", body: JSON.stringify({
    kind: "toggled", page: "toggles", top: true, round: query.get("round"), answers }) });
})();
</script></body></html>
"""

_pages = site_module.ExtraPages("zintu-window-", {"toggles.html": TOGGLE_PAGE})


def setUpModule():
    _pages.install()


def tearDownModule():
    _pages.remove()


class StartUpSampler:
    """Grabs the client area of the window titled "Zintu" as often as it can, from before the
    client starts until stopped: (time, fraction of background-coloured pixels, fraction of
    light pixels, image) per grab."""

    def __init__(self, world):
        self.world = world
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        x = self.world.x
        while not self._stop.is_set():
            ws = x.find_viewable("Zintu")
            rect = x.rect(ws[0]) if ws else None
            img = x.grab(rect) if rect else None
            if img is not None:
                self.samples.append((time.monotonic(), img.fraction(near_background, 7),
                                     img.fraction(light, 7), img))
            else:
                time.sleep(0.002)

    def stop(self):
        self._stop.set()
        self._thread.join(10)


class Window(ClientCase):
    def test_client_area_and_minimum_size(self):
        self.site.start("down")
        c = self.launch()
        c.window()
        self.assertEqual(c.size(), (1600, 900), "client area at start")
        self.assertEqual(c.min_size_hint(), (1024, 600))
        # Each limit holds on its own: a too-narrow window keeps its height and the other way
        # round; a size above the minimum is taken as asked.
        for asked, got in [((800, 700), (1024, 700)), ((1200, 400), (1200, 600)),
                           ((500, 300), (1024, 600)), ((1300, 800), (1300, 800))]:
            with self.subTest(asked=asked):
                c.resize(*asked)
                deadline = time.monotonic() + 5
                while c.size() != got and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertEqual(c.size(), got)

    def test_no_light_frame_during_start_up(self):
        # Offline: the start page alone; online: the start page, then the game site.
        for mode in ("down", "up"):
            with self.subTest(site=mode):
                self.site.reset()
                self.site.start(mode)
                sampler = StartUpSampler(self.world)
                try:
                    c = self.launch(self.new_profile())
                    c.window()
                    if mode == "up":
                        self.wait_report(kind="load", page="game", top=True)
                    else:
                        # The retry screen has shown once the white button is on screen.
                        self.assertTrue(self.site.wait_for(
                            lambda s: any(im.bounding_box(lambda p: p == 0xFFFFFF)
                                          for _, _, _, im in sampler.samples[-3:]), 20),
                            "the retry screen never showed")
                    time.sleep(1.0)
                finally:
                    sampler.stop()
                    c.stop()
                # Right after the window is mapped the X server may show the black root
                # through it until the client draws for the first time: that is not the
                # client's picture and is not white either. Everything from the client's first
                # drawing on counts.
                undrawn = lambda im: im.fraction(lambda p: p == 0, 3) == 1.0
                samples = sampler.samples
                while samples and undrawn(samples[0][3]):
                    samples = samples[1:]
                self.assertGreater(len(samples), 3, "too few pictures of the start-up")
                t0, bg, _, first = samples[0]
                if bg < 0.95:
                    self.keep(first, f"first-frame-{mode}")
                self.assertGreaterEqual(bg, 0.95, "the first picture of the window is not #07060B: "
                                        f"{first.pixel(first.width // 2, first.height // 2)}")
                for t, bg, lit, img in samples:
                    if lit > 0.02:
                        self.keep(img, f"light-frame-{mode}")
                        self.fail(f"a light picture {t - t0:.3f}s after the window showed: "
                                  f"{lit:.0%} light pixels")

    def keep(self, img, name):
        if self.world.artifacts:
            os.makedirs(self.world.artifacts, exist_ok=True)
            img.save_png(os.path.join(self.world.artifacts, f"{name}.png"))

    def test_profile_keeps_cookies_across_runs_and_close_exits_zero(self):
        token = "e2e-" + os.urandom(6).hex()
        self.site.set_cookie = f"zintu_e2e={token}; Max-Age=86400; Path=/; Secure"
        first = self.launch()
        first.window()
        r = self.wait_report(kind="load", page="game", top=True)
        self.assertIn(token, r["cookie"], "the site's cookie was not taken at all")
        first.close()
        self.assertEqual(first.wait_exit(20), 0, "closing the window ends the process with 0")
        self.assertTrue(os.path.isdir(os.path.join(self.profile.data, "gg.zintu.client")),
                        "no browser profile under $XDG_DATA_HOME/gg.zintu.client")
        self.site.reset()
        second = self.launch()
        second.window()
        r = self.wait_report(kind="load", page="game", top=True)
        self.assertIn(f"zintu_e2e={token}", r["cookie"], "the cookie did not survive a restart")
        sent = [q for q in self.site.requests
                if q["path"] == "/" and "text/html" in q["headers"].get("accept", "")]
        self.assertTrue(sent and token in sent[0]["headers"].get("cookie", ""))
        second.close()
        self.assertEqual(second.wait_exit(20), 0)

    def test_closing_the_retry_screen_exits_zero(self):
        self.site.start("down")
        c = self.launch()
        c.window()
        time.sleep(2.0)
        c.close()
        self.assertEqual(c.wait_exit(20), 0)
        self.assertEqual(c.windows(), [])

    def test_fullscreen_toggles_sent_together_each_count(self):
        c = self.launch_to_game()

        def fullscreen():
            out = c.xtool("xprop", "-id", str(c.wid), "_NET_WM_STATE")
            return "_NET_WM_STATE_FULLSCREEN" in out

        def settled(expected):
            # The window manager has answered, and the state stays put.
            if not self.site.wait_for(lambda s: fullscreen() == expected, 10):
                return False
            time.sleep(1.5)
            return fullscreen() == expected

        self.assertTrue(settled(False))
        # An even number of toggles in flight together leaves the window as it was, an odd
        # number switches it; from either state, several times over.
        for round_, n in enumerate([2, 3, 2, 3, 2, 1, 2, 3]):
            before = fullscreen()
            with self.subTest(round=round_, toggles=n, from_fullscreen=before):
                t = self.go(f"https://zintu.gg/toggles.html?n={n}&round={round_}")
                r = self.wait_report(kind="toggled", round=str(round_), since=t)
                self.assertEqual(r["answers"], ["null"] * n)
                expected = before if n % 2 == 0 else not before
                self.assertTrue(settled(expected),
                                f"{n} toggles at once: fullscreen is {fullscreen()}, not {expected}")
            settled(fullscreen())
