"""Input from outside that is made to break the client: a page's call arguments nested tens of
thousands of levels deep, and a window-state file that cannot be read. The client refuses or
ignores them with an answer of its own and runs on."""
import os

from harness import site as site_module
from harness.world import ClientCase

# A page of the game site that calls `open_external` with arguments nested far too deep, and
# at the deepest nesting taken, then reports the answers as one report of kind "deep".
DEEP_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>deep arguments</title></head>
<body><main>DEEP</main>
<script src="/report.js" data-page="deep"></script>
<script>
(async () => {
  if (window !== window.top) return;
  const nest = (depth, wrap) => { let v = "x"; for (let i = 0; i < depth; i++) v = wrap(v); return v; };
  const call = async (args) => {
    try {
      return { ok: true, value: await window.__UMBRA_INTERNALS__.invoke("open_external", args) };
    } catch (e) {
      return { ok: false, error: String(e) };
    }
  };
  // The engine's own JSON writer, which the page-side call uses, has a depth of its own that
  // it cannot go past: each value is as deep as it allows, up to 70,000 levels.
  const deepest = (wrap) => {
    for (const depth of [70000, 50000, 35000, 25000, 18000, 12000, 8000, 5000, 3000, 2000, 1000]) {
      const value = nest(depth, wrap);
      try { JSON.stringify(value); return { depth, value }; } catch (e) {}
    }
    return { depth: 0, value: "x" };
  };
  const out = { kind: "deep", page: "deep", depths: {} };
  for (const [name, wrap] of [["arrays", (v) => [v]], ["objects", (v) => ({ a: v })],
                              ["mixed", (v) => [{ a: v }]]]) {
    const { depth, value } = deepest(wrap);
    out.depths[name] = depth;
    out[name] = await call({ url: value });
  }
  // The arguments object is the first level: 127 arrays inside it make 128.
  out.at_limit = await call({ url: nest(127, (v) => [v]) });
  out.over_limit = await call({ url: nest(128, (v) => [v]) });
  out.after = await call({ url: "mailto:player@zintu.gg" });
  fetch(location.origin + "/report", { method: "POST", body: JSON.stringify(out) });
})();
</script></body></html>
"""

PAGES = {"deep.html": DEEP_PAGE}

_pages = site_module.ExtraPages("zintu-hostile-input-", PAGES)


def setUpModule():
    _pages.install()


def tearDownModule():
    _pages.remove()


TOO_DEEP = "invalid arguments for command open_external: the arguments are nested more than 128 deep"


class HostileInput(ClientCase):
    def test_call_arguments_nested_70000_deep_are_refused_and_the_client_runs_on(self):
        client = self.launch_to_game()
        t = self.go("https://zintu.gg/deep.html")
        r = self.wait_report(kind="deep", since=t, timeout=60)
        print(f"\n  nesting the page could send: {r['depths']}", flush=True)
        self.assertTrue(all(d >= 1000 for d in r["depths"].values()), r["depths"])
        for name in ["arrays", "objects", "mixed", "over_limit"]:
            with self.subTest(name=name):
                self.assertEqual(r[name], {"ok": False, "error": TOO_DEEP})
        # Taken as arguments; the command then finds no text under "url".
        self.assertFalse(r["at_limit"]["ok"])
        self.assertTrue(r["at_limit"]["error"].startswith(
            "invalid args `url` for command `open_external`: "), r["at_limit"])
        self.assertEqual(r["after"], {"ok": True, "value": None})
        self.assertIsNone(client.proc.poll(), f"the client ended:\n{client.log_text()}")
        self.assertEqual(client.windows(), [client.wid])

    def test_a_state_file_that_cannot_be_read_is_ignored_and_replaced_at_exit(self):
        self.site.start("down")
        folder = os.path.join(self.profile.config, "gg.zintu.client")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, ".window-state.json")
        # Reading it fails with EIO, as a failing disk or network home would.
        os.symlink("/proc/self/mem", path)
        client = self.launch()
        client.window()
        self.assertIsNone(client.proc.poll(), f"the client ended:\n{client.log_text()}")
        client.close()
        self.assertEqual(client.wait_exit(45), 0, client.log_text())
        self.assertFalse(os.path.islink(path), "the unreadable file was not replaced")
        with open(path) as f:
            self.assertTrue(f.read().startswith('{\n  "main": {\n    "width": '))
