"""What a page of another site, framed inside the game site, can make the window do once the
player clicks it, and what a game-site page can make the client do in bulk. The window stays
on the game site and the client stays in bounds."""
import time

from harness import site as site_module
from harness.world import ClientCase

# A page of another site that fills the window as a frame of the game site. A click on it
# sends the window to a document of its own: a blob made under its own origin.
BLOB_FRAME = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>blob frame</title></head>
<body style="margin:0;height:100vh;background:#400">FRAME
<script src="/report.js" data-page="blob-frame"></script>
<script>
document.addEventListener("click", () => {
  const html = `<!doctype html><body>TAKEN<script src="${location.origin}/report.js" ` +
               `data-page="taken"></` + "script>";
  top.location.href = URL.createObjectURL(new Blob([html], { type: "text/html" }));
});
</script></body></html>
"""

# A game-site page that holds a page of another site over all of itself.
FRAME_HOST = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>frame host</title></head>
<body style="margin:0"><script src="/report.js" data-page="frame-host"></script>
<iframe src="https://other.test/blob-frame.html"
        style="position:fixed;left:0;top:0;width:100%;height:100%;border:0"></iframe>
</body></html>
"""

# A game-site page that asks for 100 outside addresses at once, then reports the answers.
OPEN_FLOOD = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>open flood</title></head>
<body><script src="/report.js" data-page="open-flood"></script>
<script>
(async () => {
  if (window !== window.top) return;
  const calls = [];
  for (let i = 0; i < 100; i++) {
    calls.push(window.__UMBRA_INTERNALS__.invoke("open_external", { url: "https://other.test/flood/" + i })
      .then((v) => v, (e) => "rejected: " + e));
  }
  const answers = await Promise.all(calls);
  fetch(location.origin + "/report", { method: "POST",
    body: JSON.stringify({ kind: "flood", page: "open-flood", answers }) });
})();
</script></body></html>
"""

# A page of another site, framed by the game site, that calls the one command the access
# check lets through from any page (the shell's channel-data fetch), with arguments the
# shell can only judge by reading them: nested too deep, and a large object.
CHANNEL_FRAME = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>channel frame</title></head>
<body><script src="/report.js" data-page="channel-frame"></script>
<script>
(async () => {
  const call = (args) => window.__UMBRA_INTERNALS__.invoke("plugin:__umbra-channel__|fetch", args)
    .then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) }));
  let deep = "x";
  for (let i = 0; i < 200; i++) deep = [deep];
  const out = { kind: "channel", page: "channel-frame" };
  out.deep = await call({ a: deep });
  out.large = await call({ a: new Array(1 << 20).fill(0) });
  fetch(location.origin + "/report", { method: "POST", body: JSON.stringify(out) });
})();
</script></body></html>
"""

PAGES = {"blob-frame.html": BLOB_FRAME, "frame-host.html": FRAME_HOST, "open-flood.html": OPEN_FLOOD,
         "channel-frame.html": CHANNEL_FRAME}

_pages = site_module.ExtraPages("zintu-hostile-pages-", PAGES)


def setUpModule():
    _pages.install()


def tearDownModule():
    _pages.remove()


class HostilePages(ClientCase):
    def test_a_framed_site_cannot_send_the_window_to_a_blob_of_its_own(self):
        client = self.launch_to_game()
        t = self.go("https://zintu.gg/frame-host.html")
        self.wait_report(kind="load", page="blob-frame", since=t)
        self.wait_report(kind="beat", page="frame-host", top=True, since=t)
        w, h = client.size()
        t = time.monotonic()
        client.click(w // 2, h // 2)
        self.wait_report(kind="click", page="blob-frame", since=t)
        # The frame asked: the window stays on the game site's page, and a blob, which
        # means nothing outside the window, is not handed to the default browser.
        self.assertEqual(self.beats_after(time.monotonic(), "frame-host", timeout=10, count=10), "ok",
                         "the window left the game site's page")
        self.assertFalse(self.site.reports_of(page="taken"), "the frame's own document loaded")
        self.assertEqual(self.profile.opened(), [])

    def test_a_flood_of_opens_starts_the_default_browser_a_handful_of_times(self):
        self.launch_to_game()
        t = self.go("https://zintu.gg/open-flood.html")
        r = self.wait_report(kind="flood", since=t, timeout=30)
        # Every call is answered as always; the opener lets ten go at once, then one a
        # second (before: all 100 opened within a second).
        self.assertEqual(r["answers"], [None] * 100)
        time.sleep(3.0)
        opened = self.profile.opened()
        self.assertGreaterEqual(len(opened), 10, opened)
        self.assertLessEqual(len(opened), 14, opened)
        # The first ten asked for; the recorder's runs may finish in any order.
        self.assertTrue(set(f"https://other.test/flood/{i}" for i in range(10)) <= set(opened),
                        opened)

    def test_a_framed_site_gets_no_argument_of_its_read(self):
        # The channel-data fetch passes the access check from any page, but this shell has
        # no owner for it: the call is answered before its arguments are read (before: a
        # frame could have the client read and parse 16 MiB of arguments per call).
        self.launch_to_game()
        t = time.monotonic()
        self.site.command("frame", url="https://other.test/channel-frame.html")
        r = self.wait_report(kind="channel", since=t, timeout=30)
        self.assertEqual(r["origin"], "https://other.test")
        not_found = {"ok": False, "error": "plugin __umbra-channel__ not found"}
        self.assertEqual(r["deep"], not_found)
        self.assertEqual(r["large"], not_found)
