"""The navigation policy in the real engine: which addresses the window may go to, which go to
the default browser instead, and which are refused with nothing opened. Each test drives one
client on the game site through the commands its pages take from the site."""
import os
import time
import unittest
import urllib.parse

from harness.world import ClientCase

# Top-level addresses the window goes to, and the address the page then reports.
ALLOWED = [
    ("https://www.zintu.gg/landing", "https://www.zintu.gg/landing"),
    ("https://challenges.edgeshield.net/landing", "https://challenges.edgeshield.net/landing"),
    ("http://zintu.gg/landing", "http://zintu.gg/landing"),
    ("https://zintu.gg:8443/landing", "https://zintu.gg:8443/landing"),
    ("https://ZINTU.GG/landing", "https://zintu.gg/landing"),
    ("https://zintu.gg/landing?q=1#top", "https://zintu.gg/landing?q=1#top"),
]

# Web addresses the window refuses and hands to the default browser, as the browser gets them.
REFUSED_WEB = [
    ("https://sub.zintu.gg/landing", "https://sub.zintu.gg/landing"),
    ("https://zintu.gg./landing", "https://zintu.gg./landing"),
    ("https://127.0.0.1/landing", "https://127.0.0.1/landing"),
    ("https://[::1]/landing", "https://[::1]/landing"),
    ("https://other.test/landing", "https://other.test/landing"),
    ("http://other.test/landing", "http://other.test/landing"),
    ("https://zintu.gg.other.test/landing", "https://zintu.gg.other.test/landing"),
    ("https://notzintu.gg/landing", "https://notzintu.gg/landing"),
    # The shell serves its pages under its own scheme here; its host name over http(s) is
    # whatever server a local user runs on loopback.
    ("https://umbra.localhost/landing", "https://umbra.localhost/landing"),
    ("http://umbra.localhost/landing", "http://umbra.localhost/landing"),
]

ACL = "Command {} not allowed by ACL"
# What fixtures/local-calls.html tries.
LOCAL_CALLS = ["client_info", "plugin:app|identifier", "toggle_fullscreen", "open_external"]


class Navigation(ClientCase):
    def setUp(self):
        super().setUp()
        self.client = self.launch_to_game()

    def assert_stays(self, page, since, why):
        self.assertEqual(self.beats_after(since, page), "ok",
                         f"{why}: the window left page {page!r}")

    def wait_opened(self, count, timeout=10):
        self.site.wait_for(lambda s: len(self.profile.opened()) >= count, timeout)
        return self.profile.opened()

    def test_allowed_addresses_load_in_the_window(self):
        for url, expected in ALLOWED:
            with self.subTest(url=url):
                t = self.go(url)
                r = self.wait_report(kind="load", page="landing", top=True, since=t)
                self.assertEqual(r["href"], expected)
        # A reload of a site page is a navigation like any other.
        t = time.monotonic()
        self.site.command("reload")
        self.wait_report(kind="load", page="landing", top=True, since=t)
        self.assertEqual(self.profile.opened(), [], "nothing goes to the default browser")

    def test_user_information_before_the_host_is_allowed(self):
        t = self.go("https://player:secret@zintu.gg/landing")
        r = self.wait_report(kind="load", page="landing", top=True, since=t)
        self.assertEqual(r["origin"], "https://zintu.gg")
        self.assertEqual(self.profile.opened(), [])

    def test_other_web_addresses_open_in_the_default_browser(self):
        expected = []
        for url, opened in REFUSED_WEB:
            with self.subTest(url=url):
                t = self.go(url)
                expected.append(opened)
                got = self.wait_opened(len(expected))
                self.assertEqual(got[-1:], [opened])
                self.assert_stays("game", time.monotonic(), url)
        time.sleep(1.0)
        self.assertEqual(self.profile.opened(), expected, "each address opened exactly once")
        self.assertFalse(self.site.reports_of(page="landing"), "a refused address loaded")

    def test_server_redirect_within_the_site_is_followed(self):
        t = self.go("https://zintu.gg/redirect?to=https://www.zintu.gg/landing")
        r = self.wait_report(kind="load", page="landing", top=True, since=t)
        self.assertEqual(r["href"], "https://www.zintu.gg/landing")
        self.assertEqual(self.profile.opened(), [])

    def test_server_redirect_to_another_host_is_cancelled_and_opened_once(self):
        target = "https://other.test/landing"
        t = self.go("https://zintu.gg/redirect?to=" + target)
        self.assertEqual(self.wait_opened(1), [target])
        self.assert_stays("game", t, "after the redirect")
        time.sleep(1.5)
        self.assertEqual(self.profile.opened(), [target], "opened more than once")
        self.assertFalse([q for q in self.site.requests if q["origin"] == "https://other.test"])

    def test_five_refused_navigations_open_the_default_browser_five_times(self):
        url = "https://other.test/five"
        self.site.command("go-times", url=url, times=5, gap=600)
        self.wait_opened(5, timeout=20)
        time.sleep(1.5)
        self.assertEqual(self.profile.opened(), [url] * 5)
        self.assert_stays("game", time.monotonic(), "after five refusals")

    def test_other_schemes_are_refused_and_open_nothing(self):
        note = os.path.join(self.profile.home, "note.txt")
        with open(note, "w") as f:
            f.write("local file\n")
        for url in ["mailto:player@zintu.gg", "tel:+15550100", "file://" + note,
                    "ftp://zintu.gg/file"]:
            with self.subTest(url=url):
                t = self.go(url)
                time.sleep(1.0)
                self.assert_stays("game", t, url)
        time.sleep(1.0)
        self.assertEqual(self.profile.opened(), [], "a refused scheme opened something")

    def test_frame_of_another_site_loads(self):
        t = time.monotonic()
        self.site.command("frame", url="https://other.test/framed.html")
        r = self.wait_report(kind="load", page="framed", since=t)
        self.assertEqual((r["origin"], r["top"]), ("https://other.test", False))
        self.assert_stays("game", t, "with the frame")
        self.assertEqual(self.profile.opened(), [])

    def test_click_on_a_link_to_another_site_opens_the_default_browser(self):
        self.site.command("show", what="out-link")
        time.sleep(0.8)
        t = time.monotonic()
        w, h = self.client.size()
        self.client.click(w // 2, h // 2)
        click = self.wait_report(kind="click", target="out-link", since=t)
        self.assertEqual(self.wait_opened(1), ["https://other.test/landing"],
                         "the click reached the page, default "
                         + ("cancelled" if click["prevented"] else "not cancelled"))
        self.assert_stays("game", t, "after the click")
        time.sleep(1.0)
        self.assertEqual(len(self.profile.opened()), 1)

    def test_new_window_requests_open_nothing(self):
        w, h = self.client.size()
        t = time.monotonic()
        for what in ("blank-link", "open-button"):
            with self.subTest(what=what):
                self.site.command("show", what=what)
                time.sleep(0.8)
                self.client.click(w // 2, h // 2)
                time.sleep(1.5)
                self.assertEqual(self.client.windows(), [self.client.wid], "a window opened")
        self.assert_stays("game", t, "after the new-window requests")
        self.assertFalse([q for q in self.site.requests if q["path"] == "/landing"],
                         "the new-window address was loaded")
        self.assertEqual(self.profile.opened(), [])

    def test_blob_and_about_addresses_load_in_the_window(self):
        t = time.monotonic()
        self.site.command("blob")
        r = self.wait_report(kind="load", page="blob", top=True, since=t)
        self.assertTrue(r["href"].startswith("blob:https://zintu.gg/"), r["href"])
        # A page may not send the window to a data: address: the engine itself blocks
        # top-level data: navigations started by a page, before any policy is asked. All
        # that can be seen is that the window stays and nothing opens.
        t = time.monotonic()
        self.site.command("data")
        self.assert_stays("blob", t, "after a data: address")
        self.assertFalse(self.site.reports_of(page="data"))
        # about:blank replaces the page: it stops reporting.
        t = self.go("about:blank")
        self.wait_report(kind="hide", page="blob", since=t)
        self.assertEqual(self.profile.opened(), [])

    def test_a_server_on_the_shells_host_name_gets_no_command_and_no_window(self):
        # The fake site stands in for any local user's server on umbra.localhost. As a frame
        # of the site, its page is refused every command it tries.
        t = time.monotonic()
        self.site.command("frame", url="https://umbra.localhost/local-calls.html")
        r = self.wait_report(kind="calls", page="local-calls", since=t)
        self.assertFalse(r["top"])
        self.assertEqual(r["results"], {c: {"ok": False, "error": ACL.format(c)}
                                         for c in LOCAL_CALLS})
        # The window does not go there, also not through a redirect of the site: the address
        # goes to the default browser, as any other web address does.
        expected = []
        for url, opened in [
                ("https://zintu.gg/redirect?to=http://umbra.localhost/local-calls.html",
                 "http://umbra.localhost/local-calls.html"),
                ("http://umbra.localhost/local-calls.html", "http://umbra.localhost/local-calls.html")]:
            with self.subTest(url=url):
                t = self.go(url)
                expected.append(opened)
                self.assertEqual(self.wait_opened(len(expected))[-1:], [opened])
                self.assert_stays("game", t, url)
        time.sleep(1.0)
        self.assertEqual(self.profile.opened(), expected, "opened once each, and nothing else")
        self.assertFalse([x for x in self.site.reports_of(kind="calls") if x.get("top")],
                         "the window showed the page")

    def modified_click(self, keys, button):
        """A click in the middle of the window with `keys` held (e.g. "ctrl"), as a hand
        makes it."""
        w, h = self.client.size()
        rx, ry, _, _ = self.client.rect()
        x, y = rx + w // 2, ry + h // 2
        self.client.xtool("xdotool", "mousemove", "--sync", str(x + 40), str(y + 40))
        press = ["keydown", keys, "click", button, "keyup", keys] if keys else ["click", button]
        self.client.xtool("xdotool", "mousemove", "--sync", str(x), str(y), "sleep", "0.1", *press)

    def test_ctrl_shift_and_middle_clicks_on_links_open_no_window(self):
        # On a page without the client's page script (the bot-challenge host), each such
        # click is a new-window request: nothing opens and nothing is requested. On the
        # game site the page script sends Ctrl- and Shift-clicks on outside links to the
        # default browser before they become requests, as it does every click on them; a
        # middle click is no click event there and opens nothing.
        ways = [("ctrl", "1"), ("shift", "1"), ("", "2")]
        expected_opened = []
        for page in ["https://challenges.edgeshield.net/links.html", "https://zintu.gg/links.html"]:
            for link, address in [("site-link", urllib.parse.urljoin(page, "/landing?from=link")),
                                  ("out-link", "https://other.test/landing?from=link")]:
                shown = None
                for keys, button in ways:
                    with self.subTest(page=page, link=link, keys=keys, button=button):
                        if shown is None or [r for r in self.site.reports_of(kind="hide", page="links")
                                             if r["t"] > shown]:
                            # The page, fresh, with the link over all of it.
                            t = self.go(page)
                            self.wait_report(kind="load", page="links", top=True, since=t)
                            self.site.command("show", what=link)
                            time.sleep(0.8)
                            shown = time.monotonic()
                        t = time.monotonic()
                        self.modified_click(keys, button)
                        if page.startswith("https://zintu.gg/") and link == "out-link" and keys:
                            expected_opened.append(address)
                        time.sleep(1.0)
                        self.assertEqual(self.beats_after(t, "links"), "ok",
                                         "the window followed the link")
                        press = self.wait_report(kind="press", page="links", since=t, timeout=5)
                        self.assertEqual((press["button"], press["ctrl"], press["shift"],
                                          press["target"]),
                                         (int(button) - 1, keys == "ctrl", keys == "shift", link))
                        self.assertEqual(self.profile.opened(), expected_opened)
                        self.assertEqual(self.client.windows(), [self.client.wid])
        self.assertEqual([q["origin"] for q in self.site.requests
                          if q["path"] == "/landing?from=link"], [],
                         "a link's address was requested")

    def test_an_outside_address_redirecting_back_is_refused_while_a_frame_loads(self):
        # While a frame of the page is still loading, the window is sent to an outside
        # address that redirects back to the site, over https (fetch metadata tells the
        # redirect is the window's) and over plain http (it does not).
        expected = []
        for outside in ["https://other.test/redirect?to=https://zintu.gg/landing",
                        "http://other.test/redirect?to=http://zintu.gg/landing"]:
            with self.subTest(outside=outside):
                t = time.monotonic()
                self.site.command("frame", url="https://zintu.gg/framed.html?hold=10")
                self.site.wait_for(lambda s: [q for q in s.requests if q["t"] > t
                                              and q["path"] == "/framed.html?hold=10"], 10)
                t = self.go(outside)
                expected.append(outside)
                self.assertEqual(self.wait_opened(len(expected)), expected)
                self.assert_stays("game", t, "after the outside address")
        time.sleep(1.5)
        self.assertEqual(self.profile.opened(), expected, "opened more than once")
        self.assertFalse(self.site.reports_of(page="landing"), "the window followed the redirect")

    def test_a_redirect_to_a_port_the_engine_refuses_opens_the_default_browser_once(self):
        # The engine refuses its "bad ports" itself; a redirect there still reaches the
        # policy, as the top-level load fails.
        expected = []
        for target in ["https://other.test:9/landing", "http://other.test:6000/landing"]:
            with self.subTest(target=target):
                t = self.go("https://zintu.gg/redirect?to=" + target)
                expected.append(target)
                self.assertEqual(self.wait_opened(len(expected)), expected)
                self.assert_stays("game", t, "after the redirect")
        time.sleep(1.0)
        self.assertEqual(self.profile.opened(), expected, "opened more than once")

    @unittest.expectedFailure
    def test_a_move_to_a_port_the_engine_refuses_opens_the_default_browser(self):
        # Known gap: a page's own move (script, link, form) to one of the engine's "bad
        # ports" is dropped inside the web process before the browser reports anything
        # (no navigation action, no load, no failure), so the policy is never asked and
        # nothing opens. The window stays, as it must.
        t = self.go("https://other.test:9/landing")
        self.assert_stays("game", t, "after the move")
        self.assertEqual(self.wait_opened(1, timeout=5), ["https://other.test:9/landing"])
