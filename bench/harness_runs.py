"""What the end-to-end benches share: entering the harness's namespaces, starting a program
(the client or the bare engine) with a fresh profile on the fake site until its game page has
loaded, and what /proc says about a process and its engine processes."""
import argparse
import contextlib
import glob
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import env  # noqa: E402


# --- what /proc says about a process --------------------------------------------------------
def status_value(pid, field):
    """A number field of /proc/<pid>/status (kiB for the memory fields), 0 when unreadable."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return 0


status_kib = status_value


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tasks(pid):
    try:
        return [int(t) for t in os.listdir(f"/proc/{pid}/task")]
    except OSError:
        return []


def cpu_ns(pid):
    """CPU time of every thread of the process so far, in nanoseconds."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in children.get(p, []):
            out.append(c)
            todo.append(c)
    return out


# --- the harness ------------------------------------------------------------------------------
def enter(script, client, bare, heading):
    """Runs `script` again inside the harness's namespaces (does not return), or returns the
    exit code when this machine cannot run it, or None when already inside."""
    refused = env.enter_namespace(script, client, heading)
    if refused is not None:
        return refused
    if not os.access(bare, os.X_OK):
        print(f"{heading} the bare engine {bare} is not an executable file", file=sys.stderr)
        return 2
    return None


def make_world(client):
    from harness.world import World
    return World(os.path.abspath(client), "")


class Run:
    """One started program: its process, the times from its start to the start page's probe
    reaching the site and to the game page's load report (seconds), and its log."""

    def __init__(self, proc, log, started):
        self.proc = proc
        self.pid = proc.pid
        self.log = log
        self.started = started
        self.probe = None
        self.loaded = None

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return ""


@contextlib.contextmanager
def loaded_game(world, exe, name, index, on_start=None):
    """Starts `exe` with a fresh profile on a reset site and yields its Run once the game page
    has reported its load; stops it (with its process group) afterwards. `on_start(pid)` is
    called right after the process starts. Raises RuntimeError when the page never loads."""
    site = world.site
    site.reset()
    site.start("up")
    from harness.client import Profile
    # Short folder names: the engine puts Unix sockets under XDG_RUNTIME_DIR.
    profile = Profile(os.path.join(world.workdir, f"{name[0]}{index}"))
    log = os.path.join(profile.root, "log.txt")
    started = time.monotonic()
    proc = world.procs.start([exe], log=log, env=profile.env(world.display_env), cwd=profile.home)
    run = Run(proc, log, started)
    try:
        if on_start:
            on_start(proc.pid)
        probe = site.wait_for(lambda s: s.requests and s.requests[0]["t"], 60)
        if probe is None:
            raise RuntimeError(f"{name}: the probe never reached the site:\n{run.log_text()}")
        loaded = site.wait_for(lambda s: [r["t"] for r in s.reports
                                          if r.get("page") == "game" and r.get("kind") == "load"], 60)
        if not loaded:
            raise RuntimeError(f"{name}: the game page never loaded:\n{run.log_text()}")
        run.probe, run.loaded = probe - started, loaded[0] - started
        yield run
    finally:
        world.procs.stop(proc)


def alternate(pairs, run):
    """Runs `run(name, index)` for "client" and "bare" in `pairs` pairs, the first of a pair
    alternating; the rows of each side in order."""
    rows = {"client": [], "bare": []}
    for i in range(pairs):
        for name in (("client", "bare") if i % 2 == 0 else ("bare", "client")):
            rows[name].append(run(name, i + 1))
        print(f"pair {i + 1}/{pairs} done", file=sys.stderr, flush=True)
    return rows


def print_table(metrics, client_rows, bare_rows):
    """min / median / max of each side and the median of the pairs' ratios (client / bare),
    for each (key, label, format) of `metrics` that the rows hold."""
    print(f"{'':40}  {'client min / median / max':>27}  {'bare min / median / max':>27}  {'ratio':>6}")
    for key, label, fmt in metrics:
        if key not in client_rows[0]:
            continue
        cells = []
        for rows in (client_rows, bare_rows):
            vals = [r[key] for r in rows]
            cells.append(" / ".join(fmt % v for v in (min(vals), statistics.median(vals), max(vals))))
        # Each pair ran back to back, so its ratio shares the machine's load of the moment.
        ratios = [c[key] / b[key] for c, b in zip(client_rows, bare_rows) if b[key]]
        ratio = f"{statistics.median(ratios):.2f}" if ratios else "-"
        print(f"{label:40}  {cells[0]:>27}  {cells[1]:>27}  {ratio:>6}")
    print("ratio: the median over the pairs of client / bare (the two runs of a pair ran back to back)")


def parser(pairs):
    """The options both benches take: the two programs and the number of pairs."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--client", default=os.path.join(ROOT, "build", "bin", "zintu"))
    ap.add_argument("--bare", default=os.path.join(ROOT, "build", "bin", "bare_engine"))
    ap.add_argument("--pairs", type=int, default=pairs)
    return ap
