"""The window-state file: written at a normal exit, read at the next start. The window comes
back at its size and place, maximized or fullscreen as it was left; a corrupt file is ignored
and replaced, an absurd record neither ends the client nor makes the window outgrow the
screen; a killed client writes nothing."""
import ctypes
import json
import os
import re
import signal
import time

from harness import xlib
from harness.env import wait_until
from harness.world import ClientCase

FIELDS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
          "fullscreen"]
SCREEN = (1920, 1200)


def record_text(label, values):
    """The file's exact text for one record, as the client writes it."""
    lines = ["{", f'  "{label}": {{']
    for i, name in enumerate(FIELDS):
        v = values[name]
        text = ("true" if v else "false") if isinstance(v, bool) else str(v)
        lines.append(f'    "{name}": {text}' + ("," if i < len(FIELDS) - 1 else ""))
    lines += ["  }", "}"]
    return "\n".join(lines)


class WindowState(ClientCase):
    # --- helpers ---------------------------------------------------------------------------
    def state_path(self, profile=None):
        return os.path.join((profile or self.profile).config, "gg.zintu.client",
                            ".window-state.json")

    def read_state(self, profile=None):
        with open(self.state_path(profile), "rb") as f:
            return f.read().decode("utf-8")

    def write_state(self, text, profile=None):
        path = self.state_path(profile)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("utf-8"))

    def close_and_read(self, client):
        client.close()
        # Generous: on a loaded machine the engine's processes can take long to end.
        self.assertEqual(client.wait_exit(45), 0,
                         f"closing the window ends the process with 0:\n{client.log_text()}")
        text = self.read_state()
        # Exact layout: the members in record order, two-space indents, no final line break.
        data = json.loads(text, object_pairs_hook=list)
        self.assertEqual([k for k, _ in data], ["main"])
        record = dict(data[0][1])
        self.assertEqual([k for k, _ in data[0][1]], FIELDS)
        self.assertEqual(text, record_text("main", record))
        return record

    def net_wm_state(self, client):
        return client.xtool("xprop", "-id", str(client.wid), "_NET_WM_STATE")

    def wait_for(self, what, check, timeout=10):
        value = wait_until(check, timeout, 0.05)
        self.assertTrue(value, f"timed out waiting for {what}")
        return value

    def change_wm_state(self, client, *atoms):
        """Asks the window manager to add states to the window (_NET_WM_STATE), as its
        title bar's buttons and key bindings do."""
        x = self.world.x
        lib = xlib._lib
        ev = xlib._XEvent()
        ev.xclient.type = xlib._CLIENT_MESSAGE
        ev.xclient.send_event = 1
        ev.xclient.window = client.wid
        ev.xclient.message_type = lib.XInternAtom(x._d, b"_NET_WM_STATE", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = 1  # add
        for i, atom in enumerate(atoms[:2]):
            ev.xclient.data[1 + i] = lib.XInternAtom(x._d, atom, 0)
        ev.xclient.data[3] = 2  # from a pager: the user's own request
        lib.XSendEvent(x._d, x.root, 0, xlib._SUBSTRUCTURE_REDIRECT_AND_NOTIFY, ctypes.byref(ev))
        lib.XFlush(x._d)

    # --- tests -----------------------------------------------------------------------------
    def test_first_run_opens_at_the_default_size_and_writes_the_file_at_exit(self):
        self.site.start("down")
        c = self.launch()
        c.window()
        self.assertEqual(c.size(), (1600, 900))
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.state_path()), "the file is written only at exit")
        record = self.close_and_read(c)
        self.assertEqual((record["width"], record["height"]), (1600, 900))
        self.assertEqual((record["maximized"], record["visible"], record["decorated"],
                          record["fullscreen"]), (False, True, True, False))

    def test_a_resized_and_moved_window_reopens_at_that_size_and_place(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        first.resize(1200, 700)
        self.wait_for("the resize", lambda: first.size() == (1200, 700))
        before = first.rect()
        first.xtool("xdotool", "windowmove", str(first.wid), "150", "120")
        self.wait_for("the move", lambda: first.rect() != before)
        time.sleep(0.5)
        placed = first.rect()
        saved = self.close_and_read(first)
        self.assertEqual((saved["width"], saved["height"]), (1200, 700))

        second = self.launch()
        second.window()
        self.wait_for("the saved size", lambda: second.size() == (1200, 700))
        self.wait_for(f"the saved place {placed[:2]}, at {second.rect()}",
                      lambda: second.rect() == placed)
        # Reopening and closing again does not drift.
        again = self.close_and_read(second)
        self.assertEqual((again["x"], again["y"], again["width"], again["height"]),
                         (saved["x"], saved["y"], saved["width"], saved["height"]))

    def test_a_maximized_window_reopens_maximized(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        first.resize(1100, 650)
        self.wait_for("the resize", lambda: first.size() == (1100, 650))
        # As a hand would: the client has seen the new size before the maximize comes.
        time.sleep(0.5)
        self.change_wm_state(first, b"_NET_WM_STATE_MAXIMIZED_VERT", b"_NET_WM_STATE_MAXIMIZED_HORZ")
        self.wait_for("the maximize", lambda: "MAXIMIZED_HORZ" in self.net_wm_state(first))
        time.sleep(0.5)
        saved = self.close_and_read(first)
        self.assertTrue(saved["maximized"])
        # The size kept is the one from before the maximize.
        self.assertEqual((saved["width"], saved["height"]), (1100, 650))

        second = self.launch()
        second.window()
        self.wait_for("the window maximized again",
                      lambda: re.search(r"MAXIMIZED_VERT.*MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT",
                                        self.net_wm_state(second)))
        self.assertTrue(self.close_and_read(second)["maximized"])

    def test_a_fullscreen_window_reopens_fullscreen(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        self.change_wm_state(first, b"_NET_WM_STATE_FULLSCREEN")
        self.wait_for("fullscreen", lambda: "FULLSCREEN" in self.net_wm_state(first))
        time.sleep(0.5)
        self.assertTrue(self.close_and_read(first)["fullscreen"])

        second = self.launch()
        second.window()
        self.wait_for("fullscreen again", lambda: "FULLSCREEN" in self.net_wm_state(second))
        self.wait_for("the whole screen", lambda: second.size() == SCREEN)

    def test_a_corrupt_file_is_ignored_and_replaced_at_exit(self):
        self.site.start("down")
        corrupt = [
            "{\"main\": [800, 600, 10, 10, 0, 0, false, true, true]}",  # nine values
            "{\"main\": {\"width\": 800.5}}",
            "\x00\xff garbage",
        ]
        for text in corrupt:
            with self.subTest(text=text):
                profile = self.new_profile()
                self.profile = profile
                self.write_state(text)
                c = self.launch(profile)
                c.window()
                self.assertEqual(c.size(), (1600, 900))
                self.assertEqual(self.read_state(), text, "the file is left alone until exit")
                record = self.close_and_read(c)
                self.assertEqual((record["width"], record["height"]), (1600, 900))

    def test_a_killed_client_writes_nothing(self):
        self.site.start("down")
        saved = record_text("main", dict(zip(FIELDS, [1300, 800, 40, 50, 0, 0, False, True, True,
                                                      False])))
        for existing in (None, saved):
            with self.subTest(existing=existing is not None):
                profile = self.new_profile()
                self.profile = profile
                if existing:
                    self.write_state(existing)
                c = self.launch(profile)
                c.window()
                size = (1300, 800) if existing else (1600, 900)
                self.wait_for("the start size", lambda: c.size() == size)
                c.resize(1100, 700)
                self.wait_for("the resize", lambda: c.size() == (1100, 700))
                os.killpg(c.proc.pid, signal.SIGKILL)
                c.proc.wait(10)
                if existing:
                    self.assertEqual(self.read_state(), existing)
                else:
                    self.assertFalse(os.path.exists(self.state_path()))

    def test_an_absurd_but_well_formed_record_gives_a_window_no_larger_than_the_screen(self):
        self.site.start("down")
        cases = [
            [65536, 65536, 0, 0, 0, 0, False, True, True, False],
            [4294967295, 4294967295, -2147483648, -2147483648, 0, 0, False, True, True, False],
            [70000, 100, 100, 100, -2147483648, 2147483647, True, True, False, False],
            [1, 1, 1919, 1199, 0, 0, False, True, True, False],
        ]
        for values in cases:
            with self.subTest(values=values):
                profile = self.new_profile()
                self.profile = profile
                self.write_state(record_text("main", dict(zip(FIELDS, values))))
                c = self.launch(profile)
                c.window()
                time.sleep(1.0)
                self.assertIsNone(c.proc.poll(), f"the client ended:\n{c.log_text()}")
                # No larger than the screen: 32767 pixels a side, the most the display
                # server takes, cost the browser about 5 GB.
                w, h = c.size()
                self.assertTrue(w <= SCREEN[0] and h <= SCREEN[1], (w, h))
                # Closed normally, it writes a well-formed file.
                self.close_and_read(c)

    # --- only the player's moves and sizes are recorded -------------------------------------
    def frame_origin(self, client):
        """The window's outer top-left corner (its frame's), as the client records it."""
        out = client.xtool("xwininfo", "-id", str(client.wid))
        ax = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
        ay = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
        rx = int(re.search(r"Relative upper-left X:\s+(-?\d+)", out).group(1))
        ry = int(re.search(r"Relative upper-left Y:\s+(-?\d+)", out).group(1))
        return ax - rx, ay - ry

    def maximized(self, client):
        return re.search(r"MAXIMIZED_VERT.*MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT",
                         self.net_wm_state(client))

    def test_an_untouched_run_leaves_the_record_as_it_was(self):
        self.site.start("down")
        cases = [
            ("normal", [1200, 700, 150, 120, 40, 30, False, True, True, False]),
            ("maximized", [1100, 650, 0, 0, 130, 110, True, True, True, False]),
        ]
        for name, values in cases:
            with self.subTest(record=name):
                profile = self.new_profile()
                self.profile = profile
                saved = record_text("main", dict(zip(FIELDS, values)))
                self.write_state(saved)
                c = self.launch(profile)
                c.window()
                if values[6]:
                    self.wait_for("the window maximized", lambda: self.maximized(c))
                else:
                    self.wait_for("the saved size", lambda: c.size() == (1200, 700))
                    self.wait_for("the saved place", lambda: self.frame_origin(c) == (150, 120))
                time.sleep(1.0)
                record = self.close_and_read(c)
                if values[6]:
                    # The size and the place to go back to are the ones saved, not the
                    # window's first size nor the places the window passed through.
                    self.assertEqual((record["width"], record["height"], record["prev_x"],
                                      record["prev_y"], record["maximized"]),
                                     (1100, 650, 130, 110, True))
                else:
                    self.assertEqual(self.read_state(), saved)

    def test_the_players_moves_and_sizes_are_recorded_after_a_restore(self):
        self.site.start("down")
        self.write_state(record_text("main", dict(zip(FIELDS, [1200, 700, 150, 120, 40, 30, False,
                                                                True, True, False]))))
        c = self.launch()
        c.window()
        self.wait_for("the saved place", lambda: self.frame_origin(c) == (150, 120))
        time.sleep(0.5)
        c.resize(1100, 650)
        self.wait_for("the resize", lambda: c.size() == (1100, 650))
        c.xtool("xdotool", "windowmove", str(c.wid), "300", "200")
        self.wait_for("the move", lambda: self.frame_origin(c) != (150, 120))
        time.sleep(0.5)
        moved = self.frame_origin(c)
        # Maximized at close, the window keeps the size and place it had before: only
        # what was recorded as the player moved and resized it.
        self.change_wm_state(c, b"_NET_WM_STATE_MAXIMIZED_VERT", b"_NET_WM_STATE_MAXIMIZED_HORZ")
        self.wait_for("the maximize", lambda: self.maximized(c))
        time.sleep(0.5)
        record = self.close_and_read(c)
        self.assertEqual((record["width"], record["height"], record["maximized"]), (1100, 650, True))
        # The place the player moved it to, exactly: the maximize is one move, from there,
        # with no made-up places on the way (the window manager re-frames a maximized window).
        self.assertEqual((record["prev_x"], record["prev_y"]), moved,
                         "the place before the maximize")

    def test_a_record_without_a_size_still_restores_its_states(self):
        self.site.start("down")
        cases = [
            ("maximized", [0, 700, 100, 100, 100, 100, True, True, True, False]),
            ("fullscreen", [1200, 0, 100, 100, 0, 0, False, True, True, True]),
        ]
        for name, values in cases:
            with self.subTest(record=name):
                profile = self.new_profile()
                self.profile = profile
                self.write_state(record_text("main", dict(zip(FIELDS, values))))
                c = self.launch(profile)
                c.window()
                if name == "maximized":
                    self.wait_for("the window maximized", lambda: self.maximized(c))
                else:
                    self.wait_for("fullscreen", lambda: "FULLSCREEN" in self.net_wm_state(c))
                self.close_and_read(c)
