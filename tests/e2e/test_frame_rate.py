"""The page's frame rate follows the display: on a 144 Hz display the game gets about 144
requestAnimationFrame callbacks per second, where the engine left at its defaults divides the
rate down to near 60.

The test machine has no graphics card, and without one the engine paces frames by a fixed
timer of about 60 per second whatever the monitor says. So the display is emulated: the X
screen is given a 144 Hz mode (RandR), and the client's process is given a fake DRM primary
node whose vertical blanks tick at 144 Hz (fixtures in fake_display/). The same display and the
same page, shown by a bare web view with the engine's default settings, give about 72, and the
client without the fake node about 60: the display and the client's settings decide the rate,
not the machine's speed.

The page draws nothing per frame: without a compositing window manager GTK 3 paints at most
about 60 frames per second under X11 even when the page is called more often, so what is
counted is the page's callbacks, not painted frames. Rates are averaged over several seconds;
the bounds only tell one regime from the other."""
import os
import subprocess
import time

from harness import site as site_module
from harness.client import Client
from harness.world import ClientCase

HZ = 144
PAGE_URL = "https://zintu.gg/frame_rate.html"

# A page of the game site that counts its requestAnimationFrame callbacks and reports them
# once a second (kind "frames"), with the refresh rate the client tells it.
FRAME_RATE_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>frame rate</title>
<style>html, body { margin: 0; height: 100%; background: #101828; color: #c0c8d8; font: 20px sans-serif; }</style>
</head><body><main>FRAME RATE</main>
<script>
(async () => {
  let hz = null;
  if (window.zintuClient) {
    try { hz = await window.zintuClient.displayHz(); } catch (e) { hz = String(e); }
  }
  let callbacks = 0;
  let since = performance.now();
  const tick = () => { callbacks++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  setInterval(() => {
    const now = performance.now();
    const body = JSON.stringify({ kind: "frames", page: "frames", top: window === window.top,
                                  callbacks, ms: now - since, display_hz: hz,
                                  visible: document.visibilityState });
    callbacks = 0;
    since = now;
    fetch("/report", { method: "POST", body }).catch(() => {});
  }, 1000);
})();
</script></body></html>
"""

_pages = site_module.ExtraPages("zintu-frame-rate-", {"frame_rate.html": FRAME_RATE_PAGE})
_monitor_mm = None


def _tool(variable, name):
    """A fixture program: where CTest says, else beside the client."""
    path = os.environ.get(variable) or os.path.join(os.path.dirname(ClientCase.world.client_exe), name)
    if not os.path.exists(path):
        raise AssertionError(f"the test fixture {path} is missing (built with the tests; "
                             f"{variable} names another place)")
    return path


def setUpModule():
    global _monitor_mm
    _pages.install()
    # The test display's monitor runs at HZ from here on; every client started later sees it.
    r = subprocess.run([_tool("ZINTU_E2E_DISPLAY_REFRESH", "display_refresh"), str(HZ)],
                       env=dict(os.environ, **ClientCase.world.display_env),
                       capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise AssertionError(f"could not give the test display {HZ} Hz: {r.stderr.strip()}")
    _monitor_mm = r.stdout.strip()


def tearDownModule():
    _pages.remove()


class _Program(Client):
    """A run of `exe` (the client or the default web view) with extra environment entries."""

    def __init__(self, world, profile, exe, args, extra_env, log_name):
        super().__init__(world, profile, log_name=log_name)
        self.exe = exe
        self.args = args
        self.extra_env = extra_env

    def start(self):
        self.started = time.monotonic()
        self.proc = self.world.procs.start([self.exe] + self.args, log=self.log,
                                           env=dict(self.profile.env(self.world.display_env),
                                                    **self.extra_env),
                                           cwd=self.profile.home)
        return self


class FrameRate(ClientCase):
    def fake_display(self):
        """The environment that gives a program the fake DRM node of the HZ display."""
        return {"LD_PRELOAD": _tool("ZINTU_E2E_FAKE_VBLANK", "fake_vblank.so"),
                "FAKE_VBLANK_HZ": str(HZ), "FAKE_VBLANK_MM": _monitor_mm}

    def start(self, exe, args, extra_env):
        p = _Program(self.world, self.profile, exe, args, extra_env,
                     log_name=f"client-{len(self.clients) + 1}.log").start()
        self.clients.append(p)
        return p

    def client_on_frame_rate_page(self, extra_env):
        client = self.start(self.world.client_exe, [], extra_env)
        client.window()
        self.wait_report(kind="load", page="game", top=True, timeout=40)
        # The size the default web view has.
        client.resize(1024, 600)
        self.go(PAGE_URL)
        return client

    def callback_rate(self, program, warm_up=3.0, seconds=8.0):
        """requestAnimationFrame callbacks per second of the frame-rate page, over `seconds`
        after its first report and `warm_up` more; also the refresh rate it was told."""
        first = self.wait_report(kind="frames", page="frames", top=True, timeout=40)
        start = first["t"] + warm_up

        def enough(site):
            rs = [r for r in site.reports_of("frames", "frames") if r["t"] > start]
            return rs if sum(r["ms"] for r in rs) >= seconds * 1000 else None
        reports = self.site.wait_for(enough, warm_up + seconds + 30)
        if not reports:
            self.fail(f"the page stopped reporting its callbacks:\n{program.log_text()}")
        for r in reports:
            self.assertEqual(r["visible"], "visible")
        rate = sum(r["callbacks"] for r in reports) * 1000.0 / sum(r["ms"] for r in reports)
        print(f"\n  {os.path.basename(program.exe)}: {rate:.1f} callbacks/s "
              f"({[r['callbacks'] for r in reports]})", flush=True)
        return rate, first["display_hz"]

    def test_the_page_is_called_at_the_display_refresh(self):
        client = self.client_on_frame_rate_page(self.fake_display())
        rate, display_hz = self.callback_rate(client)
        self.assertEqual(display_hz, HZ)
        # Divided down, the rate could not pass 72 (144 / 2).
        self.assertGreater(rate, 100, "the page is not called at the display's refresh")
        self.assertLess(rate, HZ * 1.1, "the page is called faster than the display refreshes")

    def test_the_engine_left_at_its_defaults_divides_the_same_display_down(self):
        view = self.start(_tool("ZINTU_E2E_DEFAULT_VIEW", "default_view"), [PAGE_URL],
                          self.fake_display())
        rate, display_hz = self.callback_rate(view)
        self.assertIsNone(display_hz)
        self.assertGreater(rate, 40, "the engine's default view is not paced by the display")
        self.assertLess(rate, 80, "the engine's defaults no longer divide the refresh down")

    def test_without_a_refresh_the_engine_can_see_the_rate_stays_near_60(self):
        # No DRM node: the engine paces frames by its own timer, whatever the monitor says.
        client = self.client_on_frame_rate_page({})
        rate, display_hz = self.callback_rate(client)
        self.assertEqual(display_hz, HZ)
        self.assertGreater(rate, 40, "the engine's own timer does not pace the page")
        self.assertLess(rate, 75, "without a vblank source the page is not paced near 60")
