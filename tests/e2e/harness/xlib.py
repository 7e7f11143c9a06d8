"""Reads the screen of the test display through libX11 (ctypes): fast enough to sample every
frame of a window's start-up, which `import` is not."""
import ctypes
import ctypes.util
import itertools
import time

_lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_lib.XOpenDisplay.restype = ctypes.c_void_p
_lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_lib.XDefaultRootWindow.restype = ctypes.c_ulong
_lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_lib.XGetImage.restype = ctypes.POINTER(_XImage)
_lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
_lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(_XWindowAttributes)]
_lib.XTranslateCoordinates.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
_lib.XQueryTree.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
    ctypes.POINTER(ctypes.c_uint)]
_lib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_lib.XFree.argtypes = [ctypes.c_void_p]
_lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.XSetErrorHandler.restype = ctypes.c_void_p
_lib.XSetErrorHandler.argtypes = [_ErrorHandler]

class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_lib.XInternAtom.restype = ctypes.c_ulong
_lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(_XEvent)]
_lib.XFlush.argtypes = [ctypes.c_void_p]

_lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_lib.XPending.argtypes = [ctypes.c_void_p]
_lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]

_CLIENT_MESSAGE = 33
_SUBSTRUCTURE_NOTIFY = 1 << 19
_SUBSTRUCTURE_REDIRECT_AND_NOTIFY = (1 << 20) | (1 << 19)
_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2
_IS_VIEWABLE = 2


def _ignore_error(_display, _event):
    # Windows come and go while we look at them (BadWindow, BadMatch): not a reason to exit.
    return 0


_handler = _ErrorHandler(_ignore_error)
_lib.XSetErrorHandler(_handler)


class Image:
    """A 32-bit BGRX grab of a screen rectangle."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        b, g, r = self.data[i], self.data[i + 1], self.data[i + 2]
        return r, g, b

    def crop(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        rows = [self.data[((y + r) * self.width + x) * 4:((y + r) * self.width + x + w) * 4]
                for r in range(h)]
        return Image(w, h, b"".join(rows))

    def samples(self, step=5):
        """Every step-th pixel as 0xRRGGBB."""
        words = memoryview(self.data).cast("I")
        return [p & 0xFFFFFF for p in words[::step]]

    def fraction(self, predicate, step=5):
        s = self.samples(step)
        return sum(1 for p in s if predicate(p)) / max(1, len(s))

    def bounding_box(self, predicate):
        """(x, y, w, h) around the pixels for which predicate(0xRRGGBB) holds, or None."""
        words = memoryview(self.data).cast("I")
        xs, ys = [], []
        for y in range(0, self.height, 2):
            row = words[y * self.width:(y + 1) * self.width]
            hits = [x for x in range(0, self.width, 2) if predicate(row[x] & 0xFFFFFF)]
            if hits:
                xs += (hits[0], hits[-1])
                ys.append(y)
        if not ys:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def save_png(self, path):
        import subprocess
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "bgra:-", "-alpha", "off", path], input=self.data, check=False,
                       timeout=30, capture_output=True)


class Display:
    def __init__(self, name):
        self._d = _lib.XOpenDisplay(name.encode())
        if not self._d:
            raise RuntimeError(f"cannot open X display {name}")
        self.root = _lib.XDefaultRootWindow(self._d)

    def close(self):
        if self._d:
            _lib.XCloseDisplay(self._d)
            self._d = None

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not _lib.XQueryTree(self._d, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(kids), ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            _lib.XFree(kids)
        return out

    def name(self, window):
        text = ctypes.c_char_p()
        if _lib.XFetchName(self._d, window, ctypes.byref(text)) and text.value is not None:
            value = text.value.decode("utf-8", "replace")
            _lib.XFree(text)
            return value
        return None

    def find_viewable(self, title):
        """Viewable windows titled `title`, searched two levels deep (frames of the window
        manager and their clients)."""
        found = []
        for top in self._children(self.root):
            for w in [top] + self._children(top):
                if self.name(w) == title and self.rect(w) is not None:
                    found.append(w)
        return found

    def rect(self, window):
        """(x, y, width, height) of a viewable window in root coordinates, or None."""
        attrs = _XWindowAttributes()
        if not _lib.XGetWindowAttributes(self._d, window, ctypes.byref(attrs)):
            return None
        if attrs.map_state != _IS_VIEWABLE:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not _lib.XTranslateCoordinates(self._d, window, self.root, 0, 0, ctypes.byref(x),
                                          ctypes.byref(y), ctypes.byref(child)):
            return None
        return x.value, y.value, attrs.width, attrs.height

    def request_close(self, window):
        """Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its close button
        does; the window manager then asks the client (WM_DELETE_WINDOW)."""
        ev = _XEvent()
        ev.xclient.type = _CLIENT_MESSAGE
        ev.xclient.send_event = 1
        ev.xclient.window = window
        ev.xclient.message_type = _lib.XInternAtom(self._d, b"_NET_CLOSE_WINDOW", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = 0  # CurrentTime
        ev.xclient.data[1] = 2  # from a pager or task bar: the user's own request
        _lib.XSendEvent(self._d, self.root, 0, _SUBSTRUCTURE_REDIRECT_AND_NOTIFY, ctypes.byref(ev))
        _lib.XFlush(self._d)

    def grab(self, rect=None):
        """What the screen shows in rect (root coordinates; the whole screen by default)."""
        if rect is None:
            attrs = _XWindowAttributes()
            _lib.XGetWindowAttributes(self._d, self.root, ctypes.byref(attrs))
            rect = (0, 0, attrs.width, attrs.height)
        x, y, w, h = rect
        img = _lib.XGetImage(self._d, self.root, x, y, w, h, _ALL_PLANES, _Z_PIXMAP)
        if not img:
            return None
        try:
            im = img.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError(f"unexpected screen format: {im.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(im.data, im.bytes_per_line * h)
            if im.bytes_per_line != w * 4:
                raw = b"".join(raw[r * im.bytes_per_line:r * im.bytes_per_line + w * 4]
                               for r in range(h))
            return Image(w, h, raw)
        finally:
            _lib.XDestroyImage(img)


_pings = itertools.count(1)


def ping(display_name, window, timeout):
    """Sends the client that owns `window` a _NET_WM_PING and waits for its answer, which it
    sends from its event loop once it has handled everything that came before. True when
    the answer came within timeout seconds.

    A connection of its own, so that no other event is waiting in its queue."""
    d = Display(display_name)
    try:
        # The answer goes to the root window, to whoever listens to its substructure.
        _lib.XSelectInput(d._d, d.root, _SUBSTRUCTURE_NOTIFY)
        protocols = _lib.XInternAtom(d._d, b"WM_PROTOCOLS", 0)
        wm_ping = _lib.XInternAtom(d._d, b"_NET_WM_PING", 0)
        stamp = next(_pings)
        ev = _XEvent()
        ev.xclient.type = _CLIENT_MESSAGE
        ev.xclient.send_event = 1
        ev.xclient.window = window
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.data[0] = wm_ping
        ev.xclient.data[1] = stamp  # stands for the timestamp: told apart from other pings
        ev.xclient.data[2] = window
        _lib.XSendEvent(d._d, window, 0, 0, ctypes.byref(ev))
        _lib.XFlush(d._d)
        deadline = time.monotonic() + timeout
        answer = _XEvent()
        while time.monotonic() < deadline:
            while _lib.XPending(d._d):
                _lib.XNextEvent(d._d, ctypes.byref(answer))
                c = answer.xclient
                if (c.type == _CLIENT_MESSAGE and c.message_type == protocols
                        and c.data[0] == wm_ping and c.data[1] == stamp):
                    return True
            time.sleep(0.01)
        return False
    finally:
        d.close()
