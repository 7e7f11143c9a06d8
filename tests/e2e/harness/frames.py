"""Watches a window in the background: keeps every distinct picture it shows, with the time it
was first seen, so that a test can read them afterwards."""
import hashlib
import threading
import time


class FrameWatcher:
    def __init__(self, client, interval=0.05):
        self.client = client
        self.interval = interval
        self.frames = []  # (monotonic time, Image), each different from the one before
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join(10)

    def _run(self):
        last = None
        while not self._stop.is_set():
            t = time.monotonic()
            img = self.client.grab()
            if img is not None:
                digest = hashlib.blake2b(img.data, digest_size=16).digest()
                if digest != last:
                    self.frames.append((t, img))
                    last = digest
            self._stop.wait(self.interval)
