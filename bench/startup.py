#!/usr/bin/env python3
"""Start-up of the real client, measured with the end-to-end harness (fake site over TLS, Xvfb,
own namespaces; needs root):

    bench/startup.py [--client build/bin/zintu] [--runs 5]

Per run, with a fresh profile: the time from starting the process to the start page's probe
reaching the fake site, and the peak resident memory (VmHWM) of the client's UI process and of
the UI process together with its engine processes (web, network), read once the game page has
loaded. Prints a table and the medians."""
import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import env  # noqa: E402


def peak_rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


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


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def one_run(world, index):
    from harness.client import Client, Profile
    site = world.site
    site.reset()
    site.start("up")
    profile = Profile(os.path.join(world.workdir, f"run-{index}"))
    client = Client(world, profile).start()
    try:
        probe = site.wait_for(lambda s: s.requests and s.requests[0]["t"], 60)
        if probe is None:
            raise RuntimeError(f"the probe never reached the site:\n{client.log_text()}")
        loaded = site.wait_for(lambda s: [r for r in s.reports if r.get("page") == "game"], 60)
        if not loaded:
            raise RuntimeError("the game page never loaded")
        time.sleep(1.0)
        ui = peak_rss_kib(client.proc.pid)
        kids = descendants(client.proc.pid)
        engine = {p: peak_rss_kib(p) for p in kids}
        names = sorted({command_name(p) for p, kib in engine.items() if kib})
        return (probe - client.started) * 1000.0, ui / 1024.0, (ui + sum(engine.values())) / 1024.0, names
    finally:
        client.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--client", default=os.path.join(ROOT, "build", "bin", "zintu"))
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    refused = env.enter_namespace(__file__, args.client, "startup bench: cannot run here:")
    if refused is not None:
        return refused
    from harness.world import World
    world = World(os.path.abspath(args.client), "")
    try:
        rows = []
        for i in range(args.runs):
            rows.append(one_run(world, i + 1))
        print(f"client: {args.client}")
        print(f"{'run':>4}  {'start -> probe (ms)':>20}  {'UI peak RSS (MiB)':>18}  "
              f"{'UI + engine peak RSS (MiB)':>27}")
        for i, (ms, ui, total, _) in enumerate(rows, 1):
            print(f"{i:>4}  {ms:>20.0f}  {ui:>18.1f}  {total:>27.1f}")
        med = [statistics.median(r[k] for r in rows) for k in range(3)]
        print(f"{'median':>6}{med[0]:>20.0f}  {med[1]:>18.1f}  {med[2]:>27.1f}")
        print("engine processes counted: " + ", ".join(rows[-1][3]))
        return 0
    except RuntimeError as e:
        print(f"startup bench: {e}", file=sys.stderr)
        return 1
    finally:
        world.close()


if __name__ == "__main__":
    sys.exit(main())
