"""The fake game site: every test host over HTTPS on 127.0.0.1:443 (and 8443), plain HTTP on
port 80. Its pages report what they see (address, history length, cookies, load and leave)
back to it, and take commands from the test (go to an address, open a window, add a frame)."""
import http.server
import json
import os
import shutil
import socket
import ssl
import tempfile
import threading
import time
import urllib.parse

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures")


class ExtraPages:
    """Pages of one test module served beside the harness's fixtures for that module's run:
    install() in setUpModule, remove() in tearDownModule."""

    def __init__(self, prefix, pages):
        self.prefix, self.pages = prefix, pages
        self.original = self.folder = None

    def install(self):
        global FIXTURES
        self.original = FIXTURES
        self.folder = tempfile.mkdtemp(prefix=self.prefix)
        for name in os.listdir(self.original):
            shutil.copy(os.path.join(self.original, name), self.folder)
        for name, text in self.pages.items():
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)
        FIXTURES = self.folder

    def remove(self):
        global FIXTURES
        FIXTURES = self.original
        shutil.rmtree(self.folder, ignore_errors=True)
TLS_PORTS = (443, 8443)
PLAIN_PORTS = (80,)


def download_body(size):
    """The bytes of an attachment of `size` bytes served at /download."""
    return (b"zintu test download\n" * (size // 20 + 1))[:size]


class Site:
    """Modes: "up" serves the pages; "503" serves them with status 503; "hold" accepts each
    connection, keeps it open for `hold` seconds and closes it without a word (the probe
    fails after that time); "down" listens nowhere (connections are refused)."""

    def __init__(self, cert, key):
        self._ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._ctx.load_cert_chain(cert, key)
        self._cond = threading.Condition()
        self._listeners = []
        self.mode = "down"
        self.hold = 0.0
        self.set_cookie = None
        self.reset()

    # --- records -------------------------------------------------------------------------
    def reset(self):
        with self._cond:
            self.requests = []    # every HTTP request: dict(t, host, method, path, headers)
            self.reports = []     # every report of a page: dict(t, origin, ...what the page saw)
            self.accepts = []     # every TCP connection accepted: monotonic time
            self.commands = []    # commands for the top-level page, taken in order
            self.set_cookie = None

    def wait_for(self, predicate, timeout):
        """Waits until predicate(self) returns a true value, which is returned; None on timeout."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                v = predicate(self)
                if v:
                    return v
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(min(left, 0.2))

    def reports_of(self, kind=None, page=None):
        with self._cond:
            return [r for r in self.reports if (kind is None or r.get("kind") == kind)
                    and (page is None or r.get("page") == page)]

    def command(self, op, **args):
        """Queues a command for whatever top-level page of the site polls next."""
        with self._cond:
            self.commands.append(dict(op=op, **args))
            self._cond.notify_all()

    def _record(self, attr, item):
        with self._cond:
            getattr(self, attr).append(item)
            self._cond.notify_all()

    # --- listening -----------------------------------------------------------------------
    def start(self, mode="up"):
        self.mode = mode
        if mode == "down":
            self.stop()
            return
        if self._listeners:
            return
        for port in TLS_PORTS + PLAIN_PORTS:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(("127.0.0.1", port))
            s.listen(64)
            self._listeners.append(s)
            threading.Thread(target=self._accept_loop, args=(s, port in TLS_PORTS),
                             daemon=True).start()

    def stop(self):
        for s in self._listeners:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
        self._listeners = []

    def _accept_loop(self, s, tls):
        while True:
            try:
                conn, addr = s.accept()
            except OSError:
                return
            self._record("accepts", time.monotonic())
            threading.Thread(target=self._serve, args=(conn, addr, tls), daemon=True).start()

    def _serve(self, conn, addr, tls):
        try:
            if self.mode == "hold":
                time.sleep(self.hold)
                conn.close()
                return
            conn.settimeout(30)
            if tls:
                conn = self._ctx.wrap_socket(conn, server_side=True)
            _Handler(conn, addr, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, conn, addr, site):
        self.site = site
        super().__init__(conn, addr, None)

    def log_message(self, *args):
        pass

    def _origin(self):
        scheme = "https" if isinstance(self.connection, ssl.SSLSocket) else "http"
        return f"{scheme}://{self.headers.get('Host', '')}"

    def _send(self, status, body=b"", ctype="text/html; charset=utf-8", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Access-Control-Allow-Origin", "*")
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _log_request(self):
        self.site._record("requests", dict(
            t=time.monotonic(), origin=self._origin(), method=self.command, path=self.path,
            headers={k.lower(): v for k, v in self.headers.items()}))

    def do_GET(self):
        self._log_request()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if "hold" in query:
            # The answer is held back this many seconds (at most 30): a slow resource.
            try:
                time.sleep(min(max(float(query["hold"][0]), 0.0), 30.0))
            except ValueError:
                pass
        if url.path == "/redirect":
            return self._send(302, b"", extra=[("Location", query["to"][0])])
        if url.path == "/download":
            return self._send_download(query)
        name = {"/": "game.html", "/landing": "landing.html"}.get(url.path, url.path.lstrip("/"))
        path = os.path.join(FIXTURES, name)
        if "/" in name or not os.path.isfile(path):
            return self._send(404, b"<!doctype html><title>not found</title>")
        with open(path, "rb") as f:
            body = f.read()
        ctype = "text/javascript" if name.endswith(".js") else "text/html; charset=utf-8"
        status = 503 if self.site.mode == "503" and name.endswith(".html") else 200
        extra = []
        if self.site.set_cookie and url.path == "/":
            extra.append(("Set-Cookie", self.site.set_cookie))
        # A page asks for its own content-security policy with ?csp=<policy>.
        if "csp" in query:
            extra.append(("Content-Security-Policy", query["csp"][0]))
        self._send(status, body, ctype, extra)

    def _send_download(self, query):
        """An attachment named `name` of `size` bytes; with `cut`, the connection ends after a
        quarter of it."""
        name = query.get("name", ["download.bin"])[0]
        body = download_body(int(query.get("size", ["4096"])[0]))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if "cut" in query:
            self.wfile.write(body[:len(body) // 4])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/report":
            try:
                data = json.loads(raw.decode("utf-8", "replace"))
            except ValueError:
                data = {"kind": "garbled", "raw": raw[:200].decode("utf-8", "replace")}
            if not isinstance(data, dict):
                data = {"kind": "garbled"}
            data.update(t=time.monotonic(), origin=self._origin())
            self.site._record("reports", data)
            if data.get("top") and data.get("kind") == "beat":
                with self.site._cond:
                    todo, self.site.commands = self.site.commands, []
                return self._send(200, json.dumps(todo).encode(), "application/json")
            return self._send(200, b"[]", "application/json")
        self._log_request()
        self._send(404)
