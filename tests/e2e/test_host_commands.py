"""The host commands in the real engine: what the game site's pages see of the client
(`window.zintuClient`), what the shell's page-side call answers for them and for others
(other origins, frames, plain http), the keys F11, F5 and Ctrl+Shift+R, and links and
`window.open` calls that lead to other sites.

The pages of this module are served by the harness's fake site from a folder that holds the
harness's own fixtures plus the pages below."""
import time
import urllib.parse

from harness import site as site_module
from harness.world import ClientCase

# A page of the game site that runs the calls below once it has loaded (top-level only), then
# reports what came back as one report of kind "calls". Its pads are shown on command.
HOST_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>host commands</title>
<style>
  html, body { margin: 0; height: 100%; background: #101828; color: #c0c8d8; font: 20px sans-serif; }
  .pad { position: fixed; left: 0; top: 0; width: 100%; height: 100%; display: none;
         align-items: center; justify-content: center; background: #183018; color: #e0ffe0;
         font-size: 40px; text-decoration: none; border: 0; }
  body[data-show="out-link"] #out-link, body[data-show="site-link"] #site-link,
  body[data-show="open-out"] #open-out { display: flex; }
</style></head>
<body>
<main>HOST COMMANDS</main>
<a class="pad" id="out-link" href="https://other.test/landing?from=link">OUTSIDE LINK</a>
<a class="pad" id="site-link" href="/landing">SITE LINK</a>
<button class="pad" id="open-out" onclick="window.__opened = window.open('https://other.test/landing?from=open')">OPEN OUTSIDE</button>
<script src="/report.js" data-page="host"></script>
<script src="/calls.js"></script>
</body></html>
"""

CALLS_JS = r"""
(async () => {
  if (window !== window.top) return;
  const internals = () => window.__UMBRA_INTERNALS__;
  const call = async (cmd, args) => {
    try {
      const value = await internals().invoke(cmd, args);
      return { ok: true, value: value, text: JSON.stringify(value) };
    } catch (e) {
      return { ok: false, error: String(e) };
    }
  };
  const out = { kind: "calls", page: "host", top: true, href: location.href };
  const zc = window.zintuClient;
  out.client = zc ? { version: zc.version, platform: zc.platform, runtime: zc.runtime,
                      vsync: zc.vsync, keys: Object.keys(zc), frozen: Object.isFrozen(zc),
                      hz: typeof zc.displayHz } : null;
  if (zc) {
    try { zc.version = "9.9.9"; } catch (e) {}
    try { zc.extra = 1; } catch (e) {}
    try { delete zc.vsync; } catch (e) {}
    out.after_writes = { version: zc.version, extra: "extra" in zc, vsync: zc.vsync };
    try {
      const hz = await zc.displayHz();
      out.display_hz = { ok: true, type: typeof hz, value: hz };
    } catch (e) {
      out.display_hz = { ok: false, error: String(e) };
    }
  }
  const it = internals();
  out.internals = it ? { frozen: Object.isFrozen(it), type: typeof it.invoke } : null;
  if (it) {
    try { window.__UMBRA_INTERNALS__ = null; } catch (e) {}
    out.internals_kept = window.__UMBRA_INTERNALS__ === it;
  }
  // A page that lies in wait for the call key on the prototypes the engine or the
  // page-side call might consult: it must see nothing, and the call must still work.
  const seen = [];
  const look = (v) => {
    try {
      if (v && typeof v === "object") {
        for (const k of Object.getOwnPropertyNames(v)) seen.push(k + "=" + String(v[k]));
        if (v.headers) look(v.headers);
      }
    } catch (e) {}
  };
  const trapped = ["Umbra-Call-Key", "headers", "signal", "integrity", "keepalive", "redirect",
                   "referrer", "referrerPolicy", "priority", "duplex", "body", "method"];
  for (const name of trapped) {
    Object.defineProperty(Object.prototype, name, { configurable: true,
      get() { look(this); return undefined; }, set(v) { seen.push(name + "=" + String(v)); } });
  }
  Object.defineProperty(Object.prototype, Symbol.iterator, { configurable: true,
    get() { look(this); return undefined; } });
  const realCall = Function.prototype.call;
  Function.prototype.call = function (...a) { a.forEach(look); return realCall.apply(this, [a[0], ...a.slice(1)]); };
  const trappedCall = await call("client_info");
  Function.prototype.call = realCall;
  for (const name of trapped) delete Object.prototype[name];
  delete Object.prototype[Symbol.iterator];
  out.traps = { ok: trappedCall.ok, seen: seen.filter((x) => /Umbra|Call-Key/i.test(x) || x.length > 15) };
  const calls = [
    ["client_info"], ["Client_info"], ["client_info "], ["displayhz"],
    ["plugin:tray|set_icon"], ["plugin:window|set_fullscreen", { value: true }],
    ["plugin:app|exit"], ["plugin:app|version"], ["plugin:app|umbra_version"],
    ["plugin:app|name"], ["plugin:window|inner_size"], ["plugin:window|is_fullscreen"],
    ["open_external", { url: 5 }, "open_external number"],
    ["open_external", undefined, "open_external nothing"],
    ["open_external", { url: "mailto:player@zintu.gg", extra: 1 }, "open_external mailto"],
  ];
  // Names and texts outside ASCII and outside the BMP, raw bytes, and arguments too large
  // to travel with other calls.
  calls.push(["\u2603\ud834\udd1e", undefined, "astral name"],
             ["open_external", new Uint8Array([0x80, 0xff, 1]), "open_external bytes"],
             ["open_external", { url: 5, pad: "\u00e9".repeat(70000) }, "open_external large"],
             ["open_external", { url: "mailto:\u2603\ud834\udd1e@zintu.gg" }, "open_external astral"]);
  out.results = {};
  for (const [cmd, args, label] of calls) out.results[label || cmd] = await call(cmd, args);
  // The same calls all at once: the shell answers each as it did one at a time.
  const together = await Promise.all(calls.map(([cmd, args]) => call(cmd, args)));
  out.together = {};
  calls.forEach(([cmd, args, label], i) => { out.together[label || cmd] = together[i]; });
  // A request to the endpoint that does not come through the page-side call.
  out.without_key = await fetch("umbra-ipc://localhost/__call/client_info",
                                { method: "POST", body: "{}" })
      .then((r) => "answered " + r.status, (e) => "refused");
  // Frames: another site's, the site's own, and a sandboxed one (opaque origin).
  const script = "(async () => { const one = (cmd) => window.__UMBRA_INTERNALS__.invoke(cmd).then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) })); const all = await Promise.all([one('client_info'), one('display_hz'), one('client_info')]); parent.postMessage({ frame: FRAME, zintu: !!window.zintuClient, result: all[0], all: all }, '*'); })();";
  const frames = {};
  const heard = new Promise((resolve) => {
    window.addEventListener("message", (e) => {
      if (e.data && e.data.frame) frames[e.data.frame] = e.data;
      if (Object.keys(frames).length === 3) resolve();
    });
    setTimeout(resolve, 8000);
  });
  for (const [name, src] of [["other", "https://other.test/frame-calls.html?name=other"],
                             ["same", "https://zintu.gg/frame-calls.html?name=same"]]) {
    const f = document.createElement("iframe");
    f.src = src;
    document.body.appendChild(f);
  }
  const sandboxed = document.createElement("iframe");
  sandboxed.setAttribute("sandbox", "allow-scripts");
  sandboxed.srcdoc = "<script>const FRAME = 'sandboxed';" + script + "</" + "script>";
  document.body.appendChild(sandboxed);
  await heard;
  out.frames = frames;
  // One call's round trip, page to host to page, averaged.
  const rounds = 200;
  const t0 = performance.now();
  for (let i = 0; i < rounds; i++) await call("client_info");
  out.round_trip_ms = (performance.now() - t0) / rounds;
  fetch(location.origin + "/report", { method: "POST", body: JSON.stringify(out) });
})();
"""

FRAME_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>frame calls</title></head><body>
<script>const FRAME = new URLSearchParams(location.search).get("name");
(async () => {
  // Three calls at once.
  const one = (cmd) => window.__UMBRA_INTERNALS__.invoke(cmd).then(
      (v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) }));
  const all = await Promise.all([one("client_info"), one("display_hz"), one("client_info")]);
  parent.postMessage({ frame: FRAME, zintu: !!window.zintuClient, result: all[0], all: all }, "*");
})();</script></body></html>
"""

PAGES = {"host.html": HOST_PAGE, "calls.js": CALLS_JS, "frame-calls.html": FRAME_PAGE}

_pages = site_module.ExtraPages("zintu-host-commands-", PAGES)


def setUpModule():
    _pages.install()


def tearDownModule():
    _pages.remove()


ACL = "Command {} not allowed by ACL"


class HostCommands(ClientCase):
    def setUp(self):
        super().setUp()
        self.client = self.launch_to_game()

    def calls(self, url):
        t = self.go(url)
        return self.wait_report(kind="calls", since=t, timeout=40)

    def wait_opened(self, count, timeout=10):
        self.site.wait_for(lambda s: len(self.profile.opened()) >= count, timeout)
        return self.profile.opened()

    def fullscreen(self):
        out = self.client.xtool("xprop", "-id", str(self.client.wid), "_NET_WM_STATE")
        return "_NET_WM_STATE_FULLSCREEN" in out

    def key(self, *keys):
        self.client.xtool("xdotool", "windowactivate", "--sync", str(self.client.wid), check=False)
        for k in keys:
            self.client.xtool("xdotool", "key", "--clearmodifiers", k)

    def focus_page(self):
        w, h = self.client.size()
        self.client.click(w // 2, h // 2)

    def test_the_game_site_sees_the_client_and_its_calls_are_answered(self):
        r = self.calls("https://zintu.gg/host.html")
        self.assertEqual(r["client"], {
            "version": "2.0.0", "platform": "win32", "runtime": "umbra", "vsync": False,
            "keys": ["version", "platform", "runtime", "vsync", "displayHz"], "frozen": True,
            "hz": "function"})
        self.assertEqual(r["after_writes"], {"version": "2.0.0", "extra": False, "vsync": False})
        # Xvfb tells no refresh rate: the answer is the number 0, not an error.
        self.assertEqual(r["display_hz"], {"ok": True, "type": "number", "value": 0})
        self.assertEqual(r["internals"], {"frozen": True, "type": "function"})
        self.assertTrue(r["internals_kept"], "a page replaced the shell's page-side call")
        self.assertEqual(r["traps"], {"ok": True, "seen": []}, "the call key reached the page")

        res = r["results"]
        self.assertEqual(res["client_info"]["text"], '{"runtime":"umbra","version":"2.0.0"}')
        for name in ["Client_info", "client_info ", "displayhz", "plugin:window|set_fullscreen",
                     "plugin:app|exit"]:
            with self.subTest(name=name):
                self.assertEqual(res[name], {"ok": False, "error": ACL.format(name)})
        self.assertEqual(res["plugin:tray|set_icon"], {"ok": False, "error": "plugin tray not found"})
        self.assertEqual(res["plugin:app|version"]["value"], "2.0.0")
        self.assertEqual(res["plugin:app|name"]["value"], "Zintu")
        self.assertTrue(res["plugin:app|umbra_version"]["ok"], res["plugin:app|umbra_version"])
        size = res["plugin:window|inner_size"]["value"]
        self.assertEqual(sorted(size), ["height", "width"])
        self.assertGreaterEqual(size["width"], 1024)
        self.assertEqual(res["plugin:window|is_fullscreen"]["value"], False)
        self.assertEqual(res["open_external nothing"], {
            "ok": False, "error": "invalid args `url` for command `open_external`: "
                                  "command open_external missing required key url"})
        number = res["open_external number"]
        self.assertFalse(number["ok"])
        self.assertTrue(number["error"].startswith("invalid args `url` for command `open_external`: "),
                        number)
        self.assertEqual(res["open_external mailto"], {"ok": True, "value": None, "text": "null"})
        self.assertEqual(self.profile.opened(), [], "a mailto: address opened something")
        self.assertEqual(res["astral name"], {"ok": False, "error": ACL.format("\u2603\U0001d11e")})
        self.assertEqual(res["open_external bytes"], {
            "ok": False, "error": "invalid args `url` for command `open_external`: command "
                                  "open_external expected a value for key url but the IPC call "
                                  "used a bytes payload"})
        self.assertTrue(res["open_external large"]["error"].startswith(
            "invalid args `url` for command `open_external`: "), res["open_external large"])
        self.assertEqual(res["open_external astral"], {"ok": True, "value": None, "text": "null"})
        self.assertEqual(r["together"], res, "calls made at once were answered otherwise")
        self.assertEqual(r["without_key"], "refused")
        print(f"\n  call round trip (client_info, page -> host -> page): "
              f"{r['round_trip_ms']:.3f} ms", flush=True)

    def test_frames_of_other_origins_are_refused(self):
        r = self.calls("https://zintu.gg/host.html")
        frames = r["frames"]
        self.assertEqual(sorted(frames), ["other", "same", "sandboxed"], frames)
        info = {"ok": True, "value": {"runtime": "umbra", "version": "2.0.0"}}
        self.assertEqual(frames["same"]["all"], [info, {"ok": True, "value": 0}, info])
        self.assertTrue(frames["same"]["zintu"])
        refused = [{"ok": False, "error": ACL.format(name)}
                   for name in ("client_info", "display_hz", "client_info")]
        self.assertEqual(frames["other"]["all"], refused)
        self.assertFalse(frames["other"]["zintu"], "another site's frame got the client object")
        # Refused at the endpoint's gate (no origin), then by the access check on the message
        # channel.
        self.assertEqual(frames["sandboxed"]["all"], refused)
        self.assertFalse(frames["sandboxed"]["zintu"])

    def test_the_client_object_and_the_grant_by_origin(self):
        # (page, whether it gets window.zintuClient, whether the grant admits its calls)
        cases = [
            ("https://www.zintu.gg/host.html", True, True),
            ("http://zintu.gg/host.html", False, False),
            ("https://challenges.edgeshield.net/host.html", False, False),
            # The page script wants the site's exact origins; the grant takes any port.
            ("https://zintu.gg:8443/host.html", False, True),
        ]
        for url, has_client, admitted in cases:
            with self.subTest(url=url):
                r = self.calls(url)
                self.assertEqual(r["href"], url)
                self.assertEqual(r["client"] is not None, has_client, r["client"])
                expected = ({"ok": True, "value": {"runtime": "umbra", "version": "2.0.0"},
                             "text": '{"runtime":"umbra","version":"2.0.0"}'} if admitted
                            else {"ok": False, "error": ACL.format("client_info")})
                self.assertEqual(r["results"]["client_info"], expected)
                self.assertFalse(r["frames"]["other"]["result"]["ok"])

    def test_f11_toggles_fullscreen_and_back(self):
        self.focus_page()
        self.assertFalse(self.fullscreen())
        self.key("F11")
        self.assertTrue(self.site.wait_for(lambda s: self.fullscreen(), 10), "F11 did not go fullscreen")
        self.key("F11")
        self.assertTrue(self.site.wait_for(lambda s: not self.fullscreen(), 10),
                        "a second F11 did not leave fullscreen")

    def test_f5_and_ctrl_shift_r_reload_and_ctrl_r_does_not(self):
        self.focus_page()
        for keys in (["F5"], ["ctrl+shift+r"]):
            with self.subTest(keys=keys):
                t = time.monotonic()
                self.key(*keys)
                self.wait_report(kind="load", page="game", top=True, since=t, timeout=10)
                time.sleep(0.5)
                self.focus_page()
        t = time.monotonic()
        self.key("ctrl+r")
        time.sleep(2.0)
        self.assertFalse([x for x in self.site.reports_of(kind="load", page="game") if x["t"] > t],
                         "Ctrl+R alone reloaded the page")

    def test_links_and_window_open_to_other_sites_open_the_default_browser(self):
        t = self.go("https://zintu.gg/host.html")
        self.wait_report(kind="calls", since=t, timeout=40)
        w, h = self.client.size()
        expected = []
        for what, address in [("out-link", "https://other.test/landing?from=link"),
                              ("open-out", "https://other.test/landing?from=open")]:
            with self.subTest(what=what):
                self.site.command("show", what=what)
                time.sleep(0.8)
                t = time.monotonic()
                self.client.click(w // 2, h // 2)
                expected.append(address)
                self.assertEqual(self.wait_opened(len(expected)), expected)
                self.assertEqual(self.beats_after(t, "host"), "ok", f"the window left after {what}")
        time.sleep(1.0)
        self.assertEqual(self.profile.opened(), expected, "opened more than once")
        self.assertEqual(self.client.windows(), [self.client.wid], "a window opened")
        self.assertFalse([q for q in self.site.requests if q["origin"] == "https://other.test"
                          and q["path"].startswith("/landing")], "the window loaded the address")
        # A link within the site navigates in the window.
        self.site.command("show", what="site-link")
        time.sleep(0.8)
        t = time.monotonic()
        self.client.click(w // 2, h // 2)
        r = self.wait_report(kind="load", page="landing", top=True, since=t)
        self.assertEqual(r["href"], "https://zintu.gg/landing")
        self.assertEqual(self.profile.opened(), expected)


# ---- the call key and the second road -------------------------------------------------------

# A page of the game site that lies in wait for the call key. In each place it makes a frame
# whose first, blank document shares its origin (a blank frame, one nested in another, one that
# loads a page of the site or a srcdoc, one that later loads a page of the site, one rewritten
# with document.open()), plants traps on that document's built-ins (fetch, Request, Headers,
# JSON, Promise, events, Array and String methods, Function.prototype.call/apply/bind, setters
# and getters on Object.prototype), where the engine runs them before the shell's scripts or
# keeps them for the page that follows, and then calls from it. A frame of another site does
# the same to its own frames. Every string the traps are handed is then tried as the call key
# in a request of the page's own: a key that opens the call endpoint is named in "key_found".
# Last, the page tampers with its own built-ins and calls again.
ATTACK_JS = r"""
(async () => {
  const R = Reflect, origApply = Reflect.apply, define = Object.defineProperty;
  const top = window === window.top;
  const out = { kind: "attack", href: location.href, places: {} };
  const strings = new Set();
  const planted = new Set();  // the prototypes that hold the traps: their own names are no catch
  const hits = {};
  let busy = false;
  const collect = (v, depth) => {
    if (v == null || depth > 5) return;
    if (typeof v === "string") { strings.add(v); return; }
    if ((typeof v !== "object" && typeof v !== "function") || planted.has(v)) return;
    try {
      if (typeof v.url === "string") strings.add(v.url);
      const h = v instanceof Headers || (v.constructor && v.constructor.name === "Headers") ? v
                : (v.headers && typeof v.headers.forEach === "function" ? v.headers : null);
      if (h) h.forEach((value, name) => { strings.add(name); strings.add(value); });
    } catch (e) {}
    let keys = [];
    try { keys = R.ownKeys(v); } catch (e) {}
    for (const k of keys.slice(0, 64)) {
      if (typeof k !== "string") continue;
      strings.add(k);
      let d;
      try { d = R.getOwnPropertyDescriptor(v, k); } catch (e) { continue; }
      if (d && "value" in d) collect(d.value, depth + 1);
    }
  };
  const record = (tag, args) => {
    if (busy) return;
    busy = true;
    try { hits[tag] = (hits[tag] || 0) + 1; for (const a of args) collect(a, 0); } finally { busy = false; }
  };
  const plant = (w, place) => {
    planted.add(w.Object.prototype);
    const wrap = (obj, name) => {
      const orig = obj && obj[name];
      if (typeof orig !== "function") return;
      obj[name] = function (...a) { record(place + " " + name, [this, ...a]); return origApply(orig, this, a); };
    };
    const wrapCtor = (name) => {
      const Orig = w[name];
      if (typeof Orig !== "function") return;
      w[name] = new Proxy(Orig, {
        construct(t, a, nt) { record(place + " new " + name, a); return R.construct(t, a, nt); },
        apply(t, self, a) { record(place + " " + name, a); return origApply(t, self, a); },
      });
    };
    wrap(w, "fetch");
    wrap(w, "encodeURIComponent");
    for (const name of ["Request", "Headers", "Promise", "CustomEvent", "Event", "MessageEvent",
                        "Uint8Array", "Blob", "URL"]) wrapCtor(name);
    wrap(w.JSON, "stringify"); wrap(w.JSON, "parse");
    wrap(w.EventTarget.prototype, "dispatchEvent"); wrap(w.EventTarget.prototype, "addEventListener");
    wrap(w.Promise.prototype, "then");
    for (const name of ["push", "join", "map", "slice", "concat"]) wrap(w.Array.prototype, name);
    for (const name of ["concat", "slice", "indexOf", "charAt", "split"]) wrap(w.String.prototype, name);
    for (const name of ["call", "apply", "bind"]) wrap(w.Function.prototype, name);
    wrap(w.Object, "freeze"); wrap(w.Object, "defineProperty"); wrap(w.Object, "create");
    for (const name of ["headers", "body", "method", "mode", "credentials", "cache", "signal",
                        "Umbra-Call-Key", "Content-Type", "detail", "cancelable", "bubbles",
                        "composed", "then", "resolve", "reject", "key", "origin"]) {
      try {
        define(w.Object.prototype, name, { configurable: true,
          get() { record(place + " get " + name, [this]); return undefined; },
          set(v) {
            record(place + " set " + name, [this, v]);
            define(this, name, { value: v, writable: true, enumerable: true, configurable: true });
          } });
      } catch (e) {}
    }
  };
  const settle = (p, ms) => new Promise((resolve) => {
    setTimeout(() => resolve("no answer"), ms);
    try {
      Promise.resolve(p).then((v) => resolve(v === "no surface" ? v : "ok " + JSON.stringify(v)),
                              (e) => resolve("error " + String(e)));
    } catch (e) { resolve("threw " + String(e)); }
  });
  const callFrom = (w) => {
    try {
      const it = w.__UMBRA_INTERNALS__;
      if (!it) return "no surface";
      return it.invoke("client_info");
    } catch (e) { return Promise.reject(e); }
  };
  const frame = (doc, setup) => {
    const f = doc.createElement("iframe");
    setup(f);
    const loaded = new Promise((resolve) => { f.addEventListener("load", resolve); setTimeout(resolve, 4000); });
    doc.body.appendChild(f);
    return { f, loaded };
  };
  // A frame that stays blank, or whose first blank document gives way to a page of the same
  // origin: the engine keeps that document's globals (and so the traps) for the page.
  const places = {
    "blank": () => frame(document, () => {}),
    "about:blank": () => frame(document, (f) => { f.src = "about:blank"; }),
    "srcdoc": () => frame(document, (f) => { f.srcdoc = "<p>srcdoc</p>"; }),
    "site page": () => frame(document, (f) => { f.src = "/landing"; }),
    "nested blank": () => frame(frame(document, () => {}).f.contentDocument, () => {}),
    "blank, then a site page": () => frame(document, () => {}),
    "rewritten blank": () => frame(document, () => {}),
  };
  for (const [place, make] of Object.entries(places)) {
    let { f, loaded } = make();
    plant(f.contentWindow, place);
    const first = callFrom(f.contentWindow);  // at once, in the first blank document
    if (place === "rewritten blank") {
      await settle(first, 4000);
      const d = f.contentDocument;
      d.open(); d.write("<p>written</p>"); d.close();
    }
    if (place === "blank, then a site page") {
      await settle(first, 4000);
      loaded = new Promise((resolve) => { f.addEventListener("load", resolve); setTimeout(resolve, 4000); });
      f.src = "/landing";
    }
    await loaded;
    const then = callFrom(f.contentWindow);   // in the document that followed it
    out.places[place] = { first: await settle(first, 4000), loaded: await settle(then, 4000) };
  }
  if (top) {
    // Another site's page that does the same to its own frames.
    const other = new Promise((resolve) => {
      window.addEventListener("message", (e) => { if (e.data && e.data.kind === "attack") resolve(e.data); });
      setTimeout(() => resolve(null), 60000);
    });
    frame(document, (f) => { f.src = "https://other.test/attack.html"; });
    out.other = await other;
    // The page's own world, tampered with after the shell's scripts ran.
    out.webkit = typeof window.webkit === "object" && window.webkit !== null
        ? Object.keys(window.webkit.messageHandlers || {}) : String(typeof window.webkit);
    plant(window, "top");
    out.top = { client_info: await settle(window.__UMBRA_INTERNALS__.invoke("client_info"), 4000),
                display_hz: await settle(window.zintuClient.displayHz(), 4000),
                refused: await settle(window.__UMBRA_INTERNALS__.invoke("Client_info"), 4000) };
  }
  busy = true;  // the traps record nothing more
  out.hits = hits;
  // Every string the traps saw, tried as the call key: the endpoint's gate lets a request with
  // the key through to an answer, and refuses any other before it can be read.
  const tokens = new Set();
  for (const s of strings) {
    for (const part of [s, ...s.split(/[\s:=,;"{}]+/)]) if (part.length >= 8 && part.length <= 64) tokens.add(part);
  }
  out.tokens = tokens.size;
  out.endpoint_seen = [...strings].filter((s) => /umbra-ipc|call-key/i.test(s)).slice(0, 10);
  out.key_found = [];
  for (const token of [...tokens].slice(0, 2000)) {
    try {
      await fetch("umbra-ipc://localhost/__call/client_info", { method: "POST",
        headers: { "Umbra-Call-Key": token, "Content-Type": "application/json" }, body: "{}" });
      out.key_found.push(location.origin + " " + token.slice(0, 4) + "...");
    } catch (e) {}
  }
  if (top) fetch(location.origin + "/report", { method: "POST", body: JSON.stringify(out) });
  else parent.postMessage(out, "*");
})();
"""

ATTACK_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>attack</title></head>
<body><main>ATTACK</main>
<script src="/report.js" data-page="attack"></script>
<script src="/attack.js"></script>
</body></html>
"""

PAGES.update({"attack.html": ATTACK_PAGE, "attack.js": ATTACK_JS})

CLIENT_INFO = 'ok {"runtime":"umbra","version":"2.0.0"}'


class CallKey(ClientCase):
    def setUp(self):
        super().setUp()
        self.client = self.launch_to_game()

    def test_no_page_reaches_the_call_key_whatever_it_plants_in_a_frame(self):
        t = self.go("https://zintu.gg/attack.html")
        r = self.wait_report(kind="attack", since=t, timeout=90)
        print(f"\n  trap calls: {sum(r['hits'].values())}, strings tried as the key: {r['tokens']}",
              flush=True)
        other = r["other"]
        self.assertIsNotNone(other, "another site's frame did not report")
        self.assertEqual(r["key_found"] + other["key_found"], [],
                         f"a page found the call key: {r['places']} {other['places']}")
        self.assertEqual(r["endpoint_seen"] + other["endpoint_seen"], [],
                         "the page's traps saw the shell's request")
        self.assertGreater(sum(r["hits"].values()), 0, "the traps were never sprung")
        # Calls from the tampered frames are still answered (refused on another site). The
        # first blank document of a frame that loads a page has no page-side call at all.
        for site, places, answer in [("game", r["places"], CLIENT_INFO),
                                     ("other", other["places"], "error " + ACL.format("client_info"))]:
            self.assertEqual(sorted(places), ["about:blank", "blank", "blank, then a site page",
                                              "nested blank", "rewritten blank", "site page",
                                              "srcdoc"])
            for place, results in places.items():
                with self.subTest(site=site, place=place):
                    self.assertIn(results["first"], (answer, "no surface"))
                    self.assertEqual(results["loaded"], answer)
        # The page's own world, tampered with after the shell's scripts ran, still calls.
        self.assertEqual(r["top"], {"client_info": CLIENT_INFO, "display_hz": "ok 0",
                                    "refused": "error " + ACL.format("Client_info")})
        # The message channel is not reachable from the page's world.
        self.assertNotIn("umbraCall", r["webkit"])


# A page of the game site whose content-security policy (connect-src 'self') forbids the call
# endpoint: its own request to the endpoint is blocked, its calls still reach the client, and
# frames inside it that are not the game site are refused whatever they send.
CSP_JS = r"""
(async () => {
  if (window !== window.top) return;
  const out = { kind: "csp", href: location.href };
  const blocked = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    if (String(e.blockedURI).startsWith("umbra-ipc")) blocked.push(e.blockedURI);
  });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const call = async (cmd, args) => {
    try { return { ok: true, value: await window.__UMBRA_INTERNALS__.invoke(cmd, args) }; }
    catch (e) { return { ok: false, error: String(e) }; }
  };
  // The page's own request to the endpoint falls under the page's policy.
  out.page_fetch = await fetch("umbra-ipc://localhost/__call/client_info", { method: "POST", body: "{}" })
      .then((r) => "answered " + r.status, () => "failed");
  await pause(100);
  out.blocked_page = blocked.length;
  try { out.display_hz = { ok: true, value: await window.zintuClient.displayHz() }; }
  catch (e) { out.display_hz = { ok: false, error: String(e) }; }
  out.client_info = await call("client_info");
  out.refused = await call("Client_info");
  out.no_url = await call("open_external");
  out.bytes = await call("open_external", new Uint8Array([0, 1, 200, 255]));
  out.inner_size = await call("plugin:window|inner_size");
  const many = [];
  for (let i = 0; i < 20; i++) many.push(call("client_info"));
  out.parallel = (await Promise.all(many)).filter((r) => r.ok).length;
  await pause(100);
  out.blocked_calls = blocked.length - out.blocked_page;
  // Frames: another site's (with the same policy), a sandboxed one inside this page (its
  // policy and an opaque origin), and the site's own.
  const frames = {};
  const heard = new Promise((resolve) => {
    window.addEventListener("message", (e) => {
      if (e.data && e.data.frame) frames[e.data.frame] = e.data;
      if (Object.keys(frames).length === 3) resolve();
    });
    setTimeout(resolve, 15000);
  });
  const policy = encodeURIComponent("connect-src 'self'");
  for (const [name, src] of [["other", "https://other.test/hostile-frame.html?name=other&csp=" + policy],
                             ["same", "https://zintu.gg/hostile-frame.html?name=same&csp=" + policy]]) {
    const f = document.createElement("iframe");
    f.src = src;
    document.body.appendChild(f);
  }
  const sandboxed = document.createElement("iframe");
  sandboxed.setAttribute("sandbox", "allow-scripts");
  sandboxed.srcdoc = "<script>const FRAME = 'sandboxed';</" + "script><script src='https://zintu.gg/hostile.js'></" + "script>";
  document.body.appendChild(sandboxed);
  await heard;
  out.frames = frames;
  fetch(location.origin + "/report", { method: "POST", body: JSON.stringify(out) });
})();
"""

# What a frame does to be let in under another origin's name: a plain call, a call event of its
# own making that claims the game site's origin, and the message channel from its own world.
HOSTILE_JS = r"""
(async () => {
  const name = typeof FRAME === "string" ? FRAME : new URLSearchParams(location.search).get("name");
  const r = { frame: name, origin: self.origin };
  try { r.call = { ok: true, value: await window.__UMBRA_INTERNALS__.invoke("client_info") }; }
  catch (e) { r.call = { ok: false, error: String(e) }; }
  r.forged = await new Promise((resolve) => {
    document.addEventListener("umbra:answer", (e) => {
      const m = typeof e.detail === "string" ? /^77:([01])\d+:/.exec(e.detail) : null;
      if (m) resolve(m[1] + e.detail.slice(m[0].length));
    });
    const payload = "11:client_info{}\nhttps://zintu.gg\norigin=https://zintu.gg";
    const detail = "77:j" + payload.length + ":" + payload;
    const taken = !document.dispatchEvent(new CustomEvent("umbra:call", { detail, cancelable: true }));
    if (!taken) resolve("not taken");
    setTimeout(() => resolve("no answer"), 5000);
  });
  try {
    r.channel = await window.webkit.messageHandlers.umbraCall.postMessage(
        "\nhttps://zintu.gg\nclient_info\nj{}");
  } catch (e) { r.channel = "unreachable"; }
  parent.postMessage(r, "*");
})();
"""

HOSTILE_FRAME = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>hostile frame</title></head><body>
<script src="/hostile.js"></script></body></html>
"""

CSP_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>strict page</title></head>
<body><main>STRICT</main>
<script src="/report.js" data-page="csp"></script>
<script src="/csp.js"></script>
</body></html>
"""

PAGES.update({"csp.html": CSP_PAGE, "csp.js": CSP_JS, "hostile.js": HOSTILE_JS,
              "hostile-frame.html": HOSTILE_FRAME})


class StrictPolicy(ClientCase):
    def setUp(self):
        super().setUp()
        self.client = self.launch_to_game()

    def test_calls_reach_the_client_from_a_page_that_forbids_the_endpoint(self):
        t = self.go("https://zintu.gg/csp.html?csp=" + urllib.parse.quote("connect-src 'self'"))
        r = self.wait_report(kind="csp", since=t, timeout=60)
        self.assertEqual((r["page_fetch"], r["blocked_page"]), ("failed", 1),
                         "the page's own request to the endpoint was not blocked")
        self.assertEqual(r["display_hz"], {"ok": True, "value": 0})
        self.assertEqual(r["client_info"], {"ok": True, "value": {"runtime": "umbra", "version": "2.0.0"}})
        self.assertEqual(r["refused"], {"ok": False, "error": ACL.format("Client_info")})
        self.assertEqual(r["no_url"], {
            "ok": False, "error": "invalid args `url` for command `open_external`: "
                                  "command open_external missing required key url"})
        self.assertEqual(r["bytes"], {
            "ok": False, "error": "invalid args `url` for command `open_external`: command "
                                  "open_external expected a value for key url but the IPC call "
                                  "used a bytes payload"})
        self.assertTrue(r["inner_size"]["ok"], r["inner_size"])
        self.assertEqual(r["parallel"], 20)
        # The bridge's request is not the page's: this engine does not hold it to the page's
        # policy. Where an engine does, only the first call may be blocked; every later one
        # takes the message channel at once.
        print(f"\n  bridge requests blocked by the page's policy: {r['blocked_calls']}", flush=True)
        self.assertLessEqual(r["blocked_calls"], 1)

        frames = r["frames"]
        self.assertEqual(sorted(frames), ["other", "same", "sandboxed"], frames)
        self.assertEqual(frames["same"]["call"],
                         {"ok": True, "value": {"runtime": "umbra", "version": "2.0.0"}})
        self.assertEqual((frames["other"]["origin"], frames["sandboxed"]["origin"]),
                         ("https://other.test", "null"))
        for name in ["other", "sandboxed"]:
            with self.subTest(frame=name):
                self.assertEqual(frames[name]["call"],
                                 {"ok": False, "error": ACL.format("client_info")})
                self.assertEqual(frames[name]["forged"], "0" + ACL.format("client_info"))
                self.assertEqual(frames[name]["channel"], "unreachable")
