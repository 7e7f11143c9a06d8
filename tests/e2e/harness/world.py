"""The shared state of one run inside its namespace, and the base class of the test cases."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from . import env, xlib
from .client import Client, Profile
from .site import Site


class World:
    """Namespace, certificates, display and fake site, made once per run."""

    def __init__(self, client_exe, artifacts):
        self.client_exe = client_exe
        self.artifacts = artifacts
        self.procs = env.Processes()
        self.workdir = tempfile.mkdtemp(prefix="zintu-e2e-")
        env.setup_network(self.workdir)
        cert, key = env.make_certificates(self.workdir)
        self.display_env = env.start_display(self.procs, self.workdir)
        self.x = xlib.Display(self.display_env["DISPLAY"])
        self.site = Site(cert, key)

    def screenshot(self, path):
        """The whole screen as the user sees it."""
        subprocess.run(["import", "-window", "root", path], capture_output=True, timeout=30,
                       env=dict(os.environ, **self.display_env))

    def close(self):
        self.site.stop()
        self.x.close()
        self.procs.stop_all()
        shutil.rmtree(self.workdir, ignore_errors=True)


class ClientCase(unittest.TestCase):
    """A test that runs the client: a fresh profile and recorder, the site reset, and every
    client it started ended afterwards (with a screenshot kept when the test failed)."""

    world = None  # set by the runner
    _profiles = 0

    def setUp(self):
        # A cleanup, not tearDown: it runs also when setUp itself fails.
        self.addCleanup(self._finish)
        self.clients = []
        self.site = self.world.site
        self.site.reset()
        self.site.hold = 0.0
        self.site.start("up")
        self.profile = self.new_profile()

    def new_profile(self):
        # Short folder names: the engine puts Unix sockets under XDG_RUNTIME_DIR, and a socket
        # path may not exceed 107 bytes.
        ClientCase._profiles += 1
        root = os.path.join(self.world.workdir, f"p{ClientCase._profiles}")
        p = Profile(root)
        with open(os.path.join(root, "test.txt"), "w") as f:
            f.write(self.id() + "\n")
        return p

    def launch(self, profile=None):
        c = Client(self.world, profile or self.profile,
                   log_name=f"client-{len(self.clients) + 1}.log").start()
        self.clients.append(c)
        return c

    def _finish(self):
        if self._failed() and self.world.artifacts:
            os.makedirs(self.world.artifacts, exist_ok=True)
            name = self.id().rsplit(".", 1)[-1]
            self.world.screenshot(os.path.join(self.world.artifacts, f"{name}.png"))
            for i, c in enumerate(self.clients):
                if os.path.exists(c.log):
                    shutil.copy(c.log, os.path.join(self.world.artifacts, f"{name}-client-{i + 1}.log"))
        for c in self.clients:
            c.stop()
        self.site.start("down")

    def _failed(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return False
        for test, _ in list(result.failures) + list(result.errors):
            if test is self or getattr(test, "test_case", None) is self:
                return True
        return False

    # --- a client on the game page -------------------------------------------------------
    def launch_to_game(self):
        """Starts the client and waits for its window and for the game page's load report."""
        client = self.launch()
        client.window()
        self.wait_report(kind="load", page="game", top=True)
        return client

    def go(self, url):
        """Has the page the window shows navigate to `url`; returns the time just before, to
        wait on what follows (`since`)."""
        t = time.monotonic()
        self.site.command("go", url=url)
        return t

    # --- waiting on what the site hears --------------------------------------------------
    def wait_report(self, timeout=20, since=0.0, **match):
        """The first report after time `since` whose fields equal `match`; fails after timeout
        seconds."""
        def find(site):
            for r in site.reports:
                if r["t"] >= since and all(r.get(k) == v for k, v in match.items()):
                    return r
            return None
        r = self.site.wait_for(find, timeout)
        if r is None:
            self.fail(f"no page reported {match} within {timeout}s; reports seen: "
                      f"{self._summary()}")
        return r

    def _summary(self):
        seen = []
        for r in self.site.reports[-200:]:
            item = (r.get("kind"), r.get("page"), r.get("href"))
            if item not in seen:
                seen.append(item)
        return seen[-20:]

    def beats_after(self, t, page, timeout=10, count=3):
        """Waits for `count` heartbeats of top-level page `page` after time t, with no leave in
        between: the page is still the one the window shows."""
        def check(site):
            hid = [r for r in site.reports if r.get("kind") == "hide" and r["t"] > t
                   and r.get("page") == page]
            if hid:
                return "hidden"
            beats = [r for r in site.reports if r.get("kind") == "beat" and r["t"] > t
                     and r.get("page") == page and r.get("top")]
            return "ok" if len(beats) >= count else None
        return self.site.wait_for(check, timeout)
