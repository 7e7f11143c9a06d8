"""The start page: it probes the game site and replaces itself with the site when the site
answers; otherwise it shows the retry screen, counts down and probes again."""
import re
import time
from concurrent.futures import ThreadPoolExecutor

from harness.client import ocr
from harness.frames import FrameWatcher
from harness.world import ClientCase

GAME = "https://zintu.gg/"


def screen_state(text):
    """What the start page shows, read off the screen: "connecting", ("countdown", n) or None."""
    flat = " ".join(text.split()).upper()
    if "REACH ZINTU" in flat:
        m = re.search(r"AGAIN IN (-?[0-9OIl]{1,3}) ?S", flat)
        if m:
            digits = m.group(1).replace("O", "0").replace("I", "1").replace("L", "1")
            return ("countdown", int(digits))
        return ("countdown", None)
    if "CONNECTING" in flat:
        return "connecting"
    return None


def read_states(frames):
    """The states shown by a list of (time, image), with repeats folded: [(time, state)]."""
    with ThreadPoolExecutor(4) as pool:
        states = list(pool.map(lambda f: screen_state(ocr(f[1])), frames))
    out = []
    for (t, _), s in zip(frames, states):
        if s is not None and (not out or out[-1][1] != s):
            out.append((t, s))
    return out


def probes(site, apart=0.5):
    """The probes that reached the site's port, each as the list of connection times that
    belong to it: the engine may retry a dropped connection at once, so connections less than
    `apart` seconds after the previous one count as the same probe."""
    out = []
    for t in site.accepts:
        if out and t - out[-1][-1] <= apart:
            out[-1].append(t)
        else:
            out.append([t])
    return out


class ReachableSite(ClientCase):
    def test_window_leaves_start_page_for_the_site_on_any_answer(self):
        # A 503 page is an answer as good as any: the site is reachable.
        for mode in ("up", "503"):
            with self.subTest(site=mode):
                self.site.reset()
                self.site.start(mode)
                c = self.launch(self.new_profile())
                c.window()
                r = self.wait_report(kind="load", page="game", top=True)
                self.assertEqual(r["href"], GAME)
                # location.replace: the start page left no entry in the history.
                self.assertEqual(r["history"], 1)
                first = self.site.requests[0]
                self.assertEqual((first["origin"], first["path"], first["method"]),
                                 ("https://zintu.gg", "/", "GET"),
                                 "the first request to the site is the probe of its root")
                self.assertEqual(c.windows(), [c.wid], "the one window keeps its title")
                c.stop()


class UnreachableSite(ClientCase):
    def wait_state(self, client, predicate, timeout):
        deadline = time.monotonic() + timeout
        seen = None
        while time.monotonic() < deadline:
            img = client.grab()
            seen = screen_state(ocr(img)) if img else None
            if predicate(seen):
                return seen
            time.sleep(0.2)
        self.fail(f"the start page never showed what was expected; last seen: {seen!r}")

    def test_retry_screen_when_connections_fail(self):
        # Refused outright, or accepted and dropped before any answer: both are failures.
        for mode in ("down", "hold"):
            with self.subTest(site=mode):
                self.site.reset()
                self.site.hold = 0.0
                self.site.start(mode)
                c = self.launch(self.new_profile())
                c.window()
                state = self.wait_state(c, lambda s: isinstance(s, tuple), 20)
                self.assertIn(state[1], range(0, 11))
                img = c.grab()
                self.assertIsNotNone(img.bounding_box(lambda p: p == 0xFFFFFF),
                                     "the retry screen shows its white button")
                self.assertFalse(self.site.requests, "no request got through")
                c.stop()

    def test_offline_start_counts_down_and_probes_again(self):
        # Each connection is held for a while before it is dropped, so that the page stays
        # on "CONNECTING…" long enough to be seen.
        hold = 1.5
        self.site.hold = hold
        self.site.start("hold")
        c = self.launch()
        c.window()
        with FrameWatcher(c) as watch:
            apart = 2 * hold + 1.0
            second = self.site.wait_for(lambda s: len(probes(s, apart)) >= 2 and probes(s, apart)[1][0], 40)
            self.assertIsNotNone(second, "the page never probed the site a second time")
            # Let the second probe fail and the countdown start again.
            self.site.wait_for(lambda s: False, hold + 2.5)
        self.assertLess(len(watch.frames), 200, "the page kept changing")
        states = read_states(watch.frames)
        shown = [s for _, s in states]
        numbers = [s[1] for s in shown if isinstance(s, tuple)]
        self.assertTrue(all(n is None or n >= 0 for n in numbers), f"below zero: {shown}")
        # The whole cycle: probing, the countdown 10 down to 1 (0 gives way to the probe at
        # once), probing again, and a new countdown from 10.
        cycle = ["connecting"] + [("countdown", n) for n in range(10, 0, -1)] + ["connecting",
                                                                                 ("countdown", 10)]
        compact = [s for s in shown if s != ("countdown", 0)]
        # The screen is sampled: on a loaded machine a grab can take long enough to miss
        # one second's number. What was seen must still be the cycle in its order, from
        # its start to the new countdown, with at most one state unseen; the timing below
        # shows the countdown took its full ten seconds.
        again = compact.index("connecting", 1) if "connecting" in compact[1:] else len(compact)
        seen = compact[:again + 2]
        at = 0
        for state in seen:
            at = cycle.index(state, at) + 1 if state in cycle[at:] else -1
            self.assertNotEqual(at, -1, f"out of the cycle's order: {shown}")
        self.assertEqual(seen[:2], cycle[:2], f"states shown: {shown}")
        self.assertEqual(seen[-2:], cycle[-2:], f"states shown: {shown}")
        self.assertGreaterEqual(len(seen), len(cycle) - 1, f"states shown: {shown}")
        # The second probe came when the countdown ran out, ten seconds after the first failed.
        first_failed = probes(self.site, apart)[0][-1] + hold
        # (Nothing reaches the site while the countdown runs: the first connection after the
        # first probe is the second probe.)
        gap = second - first_failed
        starts = [round(t - c.started, 2) for t in self.site.accepts]
        self.assertGreater(gap, 9.0, f"probed again before the countdown ran out: {starts}")
        self.assertLess(gap, 13.0, f"did not probe again when the countdown ran out: {starts}")

    def test_try_again_now_probes_at_once_and_restarts_the_countdown(self):
        self.site.hold = 0.0
        self.site.start("hold")
        c = self.launch()
        c.window()
        self.wait_state(c, lambda s: isinstance(s, tuple), 20)
        failed = probes(self.site)[0][-1]
        # Wait until the countdown has run a while, then press the button.
        self.wait_state(c, lambda s: isinstance(s, tuple) and s[1] is not None and s[1] <= 8, 10)
        button = c.grab().bounding_box(lambda p: p == 0xFFFFFF)
        self.assertIsNotNone(button, "no button on the retry screen")
        x, y, w, h = button
        clicked = time.monotonic()
        c.click(x + w // 2, y + h // 2)
        now = self.site.wait_for(lambda s: [p[0] for p in probes(s) if p[0] > clicked - 0.05], 5)
        self.assertIsNotNone(now, "the button did not start a probe")
        self.assertLess(now[0], failed + 9.0, "the probe came from the countdown, not the button")
        # The countdown starts again from 10 (the old one was at 8 or less).
        self.wait_state(c, lambda s: isinstance(s, tuple) and s[1] is not None and s[1] >= 9, 6)
        # The old countdown is gone: the next probe comes ten seconds after the button's one.
        nxt = self.site.wait_for(lambda s: [p[0] for p in probes(s) if p[0] > now[0] + 0.5], 15)
        self.assertIsNotNone(nxt, "no probe after the new countdown ran out")
        self.assertGreater(nxt[0] - now[0], 9.0, "a second countdown was still running")

    def test_site_back_up_is_reached_from_the_retry_screen(self):
        self.site.start("down")
        c = self.launch()
        c.window()
        self.wait_state(c, lambda s: isinstance(s, tuple), 20)
        shown = time.monotonic()
        self.site.start("up")
        button = c.grab().bounding_box(lambda p: p == 0xFFFFFF)
        self.assertIsNotNone(button, "no button on the retry screen")
        x, y, w, h = button
        c.click(x + w // 2, y + h // 2)
        r = self.wait_report(kind="load", page="game", top=True, timeout=15)
        self.assertLess(r["t"] - shown, 9.0, "the site was reached by the countdown, not the button")
        self.assertEqual((r["href"], r["history"]), (GAME, 1))
