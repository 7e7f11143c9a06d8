"""Downloads: an attachment of the game site goes into the user's download folder under a free
name. A file that is there, in the download folder or elsewhere, is never deleted or
overwritten, a hostile name never leads out of the folder, a symbolic link in it is never
followed, and a download cut off mid-way leaves nothing behind."""
import os
import time
import urllib.parse

from harness.site import download_body
from harness.world import ClientCase


class Downloads(ClientCase):
    def setUp(self):
        super().setUp()
        self.home = self.profile.home
        self.folder = os.path.join(self.home, "Downloads")

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def listing(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def download(self, name, size, cut=False):
        query = {"name": name, "size": str(size)}
        if cut:
            query["cut"] = "1"
        t = self.go("https://zintu.gg/download?" + urllib.parse.urlencode(query))
        served = self.site.wait_for(lambda s: any(
            r["t"] >= t and r["path"].startswith("/download") for r in s.requests), 20)
        self.assertTrue(served, "the page never asked for the download")

    def wait_new_files(self, before, count=1, timeout=20):
        """The names that appeared in the download folder (hidden ones aside), once `count`
        of them are there."""
        def new():
            names = [n for n in self.listing() if n not in before and not n.startswith(".")]
            return names if len(names) >= count else None
        names = self.site.wait_for(lambda s: new(), timeout)
        self.assertTrue(names, f"no new file in the download folder: {self.listing()}")
        return names

    def test_a_download_never_replaces_a_file_and_takes_a_free_name(self):
        self.write(os.path.join(self.home, "notes.txt"), "the player's own notes\n")
        self.write(os.path.join(self.folder, "notes.txt"), "an earlier download\n")
        # A link in the folder under the next free name must not lead the write elsewhere.
        target = os.path.join(self.home, "target.txt")
        self.write(target, "the link's target\n")
        os.symlink(target, os.path.join(self.folder, "notes (1).txt"))
        self.launch_to_game()
        before = self.listing()
        self.download("notes.txt", 5000)
        self.assertEqual(self.wait_new_files(before), ["notes (2).txt"])
        self.assertEqual(self.read(os.path.join(self.folder, "notes (2).txt")), download_body(5000))
        self.assertEqual(self.read(os.path.join(self.home, "notes.txt")), b"the player's own notes\n")
        self.assertEqual(self.read(os.path.join(self.folder, "notes.txt")), b"an earlier download\n")
        self.assertEqual(self.read(target), b"the link's target\n")
        self.assertTrue(os.path.islink(os.path.join(self.folder, "notes (1).txt")))
        # The same download again takes the next name.
        self.download("notes.txt", 300)
        self.assertEqual(self.wait_new_files(before, 2), ["notes (2).txt", "notes (3).txt"])
        self.assertEqual(self.read(os.path.join(self.folder, "notes (3).txt")), download_body(300))
        # Nothing of the downloads' work stays in the folder.
        time.sleep(0.5)
        self.assertEqual(self.listing(), sorted(before + ["notes (2).txt", "notes (3).txt"]))

    def test_a_hostile_name_stays_inside_the_download_folder(self):
        bashrc = os.path.join(self.home, ".bashrc")
        self.write(bashrc, "# the player's shell\n")
        home_before = sorted(os.listdir(self.home))
        self.launch_to_game()
        for i, name in enumerate(["../../.bashrc", "/etc/passwd", "..", "a/../../b.txt"]):
            with self.subTest(name=name):
                before = self.listing()
                self.download(name, 1000 + i)
                (new,) = self.wait_new_files(before)
                self.assertFalse(new.startswith("."), new)
                self.assertEqual(self.read(os.path.join(self.folder, new)), download_body(1000 + i))
        self.assertEqual(self.read(bashrc), b"# the player's shell\n")
        self.assertEqual(sorted(n for n in os.listdir(self.home) if n != "Downloads"),
                         sorted(n for n in home_before if n != "Downloads"))
        # The folder was made for the downloads, readable by the player alone.
        self.assertEqual(os.stat(self.folder).st_mode & 0o777, 0o700)

    def test_a_download_cut_off_midway_leaves_nothing(self):
        os.makedirs(self.folder)
        self.launch_to_game()
        self.download("big.bin", 4_000_000, cut=True)
        # The engine gives up on the cut connection; the folder is as it was, without a
        # partial file, hidden or not.
        settled = self.site.wait_for(lambda s: self.listing() == [], 20)
        time.sleep(2.0)
        self.assertEqual(self.listing(), [], "a partial download stayed in the folder")
        self.assertTrue(settled)
        # A whole one afterwards still arrives.
        self.download("big.bin", 40_000)
        self.assertEqual(self.wait_new_files([]), ["big.bin"])
        self.assertEqual(self.read(os.path.join(self.folder, "big.bin")), download_body(40_000))

    def test_the_configured_download_folder_is_used(self):
        # (the user's setting, where downloads go); a folder set to the home folder itself
        # is one the user turned off.
        cases = [('"$HOME/Incoming"', "Incoming"), ('"$HOME/"', "Downloads")]
        for i, (setting, folder) in enumerate(cases):
            with self.subTest(setting=setting):
                profile = self.new_profile()
                with open(os.path.join(profile.config, "user-dirs.dirs"), "w") as f:
                    f.write(f"XDG_DOWNLOAD_DIR={setting}\n")
                t = time.monotonic()
                client = self.launch(profile)
                client.window()
                self.wait_report(kind="load", page="game", top=True, since=t)
                self.home = profile.home
                self.folder = os.path.join(profile.home, folder)
                self.download(f"setting{i}.txt", 700)
                self.assertEqual(self.wait_new_files([]), [f"setting{i}.txt"])
                self.assertEqual(sorted(n for n in os.listdir(profile.home)
                                        if not os.path.isdir(os.path.join(profile.home, n))),
                                 [], "a file landed in the home folder")
                client.stop()
