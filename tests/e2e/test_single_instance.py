"""One copy of the client at a time: a later start hands over to the running copy and ends
with exit code 0 without a window of its own; the running copy's window is brought back from
the taskbar and focused; a copy that died does not keep the next start from being the first."""
import fcntl
import os
import signal
import socket
import struct
import time

from harness.env import wait_until
from harness.world import ClientCase

IDENTIFIER = "gg.zintu.client"


class SingleInstance(ClientCase):
    def wm_state(self, client):
        return client.xtool("xprop", "-id", str(client.wid), "_NET_WM_STATE")

    def active_window(self, client):
        out = client.xtool("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def minimize(self, client):
        """Sends the window to the taskbar as the player would, once the client is through its
        start-up: the window is viewable before the client has asked for its start-up focus,
        and the window manager answers that request by bringing a minimized window back."""
        client.through_start_up()
        client.xtool("xdotool", "windowminimize", "--sync", str(client.wid))
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.wm_state(client), 10),
                        f"the window did not go to the taskbar: {self.wm_state(client)}")

    def later_start(self):
        """Starts another copy in the same profile and returns its exit code."""
        later = self.launch()
        code = later.wait_exit(30)
        self.assertIsNotNone(code, f"the later copy did not end:\n{later.log_text()}")
        return code

    def test_later_start_restores_and_focuses_the_minimized_window_and_exits_0(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        self.minimize(first)
        self.assertNotIn(first.wid, first.windows())

        self.assertEqual(self.later_start(), 0)
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.wm_state(first), 10),
                        f"the window stayed minimized: {self.wm_state(first)}")
        self.assertTrue(wait_until(lambda: self.active_window(first) == first.wid, 10),
                        f"the window was not focused (active: {self.active_window(first)})")
        # The first copy runs on, with its one window; the later copy opened none.
        self.assertIsNone(first.proc.poll())
        self.assertEqual(first.windows(), [first.wid])

        # A start while the window is already shown and focused changes nothing about it.
        self.assertEqual(self.later_start(), 0)
        self.assertEqual(first.windows(), [first.wid])
        self.assertEqual(self.active_window(first), first.wid)
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.wm_state(first))

    def test_start_after_the_first_copy_was_killed_becomes_the_first_copy(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        os.killpg(first.proc.pid, signal.SIGKILL)
        first.proc.wait(10)
        socket_file = os.path.join(self.profile.runtime, IDENTIFIER + "-siw")
        self.assertTrue(os.path.exists(socket_file), "the killed copy left no socket behind")

        # The stale socket does not make the next start a later copy.
        second = self.launch()
        second.window()
        self.assertIsNone(second.proc.poll())
        # And the new first copy is reachable: a further start hands over to it.
        self.assertEqual(self.later_start(), 0)
        self.assertIsNone(second.proc.poll())
        self.assertEqual(second.windows(), [second.wid])

        # Closed normally, it leaves no socket behind.
        second.close()
        self.assertEqual(second.wait_exit(20), 0)
        self.assertFalse(os.path.exists(socket_file))

    def test_start_that_finds_the_lock_held_but_no_copy_to_reach_exits_0_without_a_window(self):
        self.site.start("down")
        lock_file = os.path.join(self.profile.runtime, IDENTIFIER + "-sim")
        with open(lock_file, "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            later = self.launch()
            self.assertEqual(later.wait_exit(30), 0, later.log_text())
            self.assertEqual(later.windows(), [])

    def test_stuck_or_oversized_senders_do_not_hold_up_the_running_copy(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        path = os.path.join(self.profile.runtime, IDENTIFIER + "-siw")

        def connect():
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.settimeout(15)
            s.connect(path)
            return s

        def closed_by_peer(s):
            try:
                return s.recv(1) == b""
            except (ConnectionResetError, socket.timeout):
                return False

        stuck = connect()
        stuck.sendall(b"\x07\x06")  # half a header, then nothing
        oversized = connect()
        oversized.sendall(struct.pack("<II", 1543, 0xFFFFFFFF))
        other_kind = connect()
        other_kind.sendall(struct.pack("<II", 9999, 3) + b"abc")

        # A message of an unknown kind is taken and acknowledged; the others are dropped.
        self.assertEqual(other_kind.recv(1), b"\x01")
        self.assertTrue(closed_by_peer(oversized), "an oversized message was not refused")
        # While the stuck sender is still connected, a later start is served.
        self.minimize(first)
        self.assertEqual(self.later_start(), 0)
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.wm_state(first), 10),
                        "the window stayed minimized")
        self.assertTrue(closed_by_peer(stuck), "the stuck sender was never cut off")
        for s in (stuck, oversized, other_kind):
            s.close()
        self.assertIsNone(first.proc.poll())

    def test_a_later_start_is_served_behind_a_full_house_of_idle_connections(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        self.minimize(first)
        path = os.path.join(self.profile.runtime, IDENTIFIER + "-siw")
        # More idle connections than the running copy reads at once, all held open.
        idle = []
        for _ in range(24):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            idle.append(s)
        self.addCleanup(lambda: [s.close() for s in idle])
        # The later start waits its turn instead of being cut off: its message is taken.
        self.assertEqual(self.later_start(), 0)
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.wm_state(first), 10),
                        f"the window stayed minimized: {self.wm_state(first)}")
        self.assertTrue(wait_until(lambda: self.active_window(first) == first.wid, 10),
                        f"the window was not focused (active: {self.active_window(first)})")
        self.assertIsNone(first.proc.poll())

    def test_a_message_of_separators_is_refused_or_taken_within_bounded_memory(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        path = os.path.join(self.profile.runtime, IDENTIFIER + "-siw")
        status = f"/proc/{first.proc.pid}/status"

        def peak_kib():
            with open(status) as f:
                return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))

        def send(payload):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(20)
                s.connect(path)
                try:
                    s.sendall(struct.pack("<II", 1543, len(payload)) + payload)
                    return s.recv(1)
                except (BrokenPipeError, ConnectionResetError):
                    return b""

        # 4 MiB of separators is more than any start's message: refused.
        self.assertEqual(send(b"\0" * (4 << 20)), b"")
        # The largest message taken, all separators, is decoded within bounded memory:
        # the peak of the running copy's memory (reset first) grows by less than 64 MiB.
        with open(f"/proc/{first.proc.pid}/clear_refs", "w") as f:
            f.write("5")
        before = peak_kib()
        self.assertEqual(send(b"\0" * (1 << 20)), b"\x01")
        growth_mib = (peak_kib() - before) / 1024
        self.assertLess(growth_mib, 64, f"the peak memory grew by {growth_mib:.0f} MiB")
        self.assertIsNone(first.proc.poll())

    def test_a_message_from_another_user_is_refused(self):
        self.site.start("down")
        first = self.launch()
        first.window()
        self.minimize(first)
        # Open the way for another user, as a careless set-up might: only the check of the
        # sender's user is left to refuse it.
        path = os.path.join(self.profile.runtime, IDENTIFIER + "-siw")
        os.chmod(self.profile.runtime, 0o711)
        os.chmod(path, 0o777)
        self.addCleanup(os.chmod, self.profile.runtime, 0o700)
        frame = struct.pack("<II", 1543, 10) + b"/\0/bin/zin"
        read_end, write_end = os.pipe()
        child = os.fork()
        if child == 0:
            outcome = b"?"
            try:
                # From inside the folder: the folders above it stay closed to that user.
                os.chdir(self.profile.runtime)
                os.setgid(65534)
                os.setuid(65534)
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.settimeout(10)
                s.connect(IDENTIFIER + "-siw")
                s.sendall(frame)
                outcome = b"acknowledged" if s.recv(1) == b"\x01" else b"closed"
            except (BrokenPipeError, ConnectionResetError):
                outcome = b"closed"  # cut off before the message was even sent
            except OSError as e:
                outcome = f"error {e}".encode()
            finally:
                os.write(write_end, outcome)
                os._exit(0)
        os.close(write_end)
        os.waitpid(child, 0)
        with os.fdopen(read_end, "rb") as r:
            self.assertEqual(r.read(), b"closed")
        # Nothing was handed over: the window stays on the taskbar.
        time.sleep(1)
        self.assertIn("_NET_WM_STATE_HIDDEN", self.wm_state(first))
        # The same message from this user is taken.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(path)
            s.sendall(frame)
            self.assertEqual(s.recv(1), b"\x01")
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.wm_state(first), 10))

    def test_without_a_private_runtime_folder_the_copies_meet_in_a_private_folder_of_their_own(self):
        self.site.start("down")
        # XDG_RUNTIME_DIR unset, or set to a folder that others may enter: both copies fall
        # back to "<temp>/<identifier>-<uid>", made private.
        for case, runtime in [("unset", None), ("open to others", 0o755)]:
            with self.subTest(case):
                profile = self.new_profile()
                temp = os.path.join(profile.root, "tmp")
                os.makedirs(temp)
                base_env = profile.env

                def env(display_env, base_env=base_env, temp=temp):
                    e = base_env(display_env)
                    e["TMPDIR"] = temp
                    if runtime is None:
                        del e["XDG_RUNTIME_DIR"]
                    return e
                profile.env = env
                if runtime is not None:
                    os.chmod(profile.runtime, runtime)
                first = self.launch(profile)
                first.window()
                folder = os.path.join(temp, f"{IDENTIFIER}-{os.getuid()}")
                self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(folder, IDENTIFIER + "-siw")), 10),
                                f"no socket in {folder}")
                self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
                self.assertFalse(os.path.exists(os.path.join(profile.runtime, IDENTIFIER + "-siw")))
                self.minimize(first)
                later = self.launch(profile)
                self.assertEqual(later.wait_exit(30), 0, later.log_text())
                self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.wm_state(first), 10))
                self.assertEqual(first.windows(), [first.wid])
                first.stop()
