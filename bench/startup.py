#!/usr/bin/env python3
"""The client side by side with the bare engine (bench/bare_engine.cpp: a GtkWindow with a
WebKitWebView doing the client's start-up work and nothing else), both under the end-to-end
harness (fake site over TLS, Xvfb, own namespaces; needs root):

    bench/startup.py [--client build/bin/zintu] [--bare build/bin/bare_engine] [--pairs 15]

The two run alternately, each with a fresh profile, in pairs (the first of a pair alternates).
Per run: the time from starting the process to the start page's probe reaching the site and
to the game page's load report; the UI process's peak resident memory (VmHWM) and the
proportional memory (PSS) of the UI process with all its engine processes, read 1 s after the
game page loaded; then, on a page of the site, displayHz() calls per second, awaited one at a
time and with 2,000 in flight, and the UI process's CPU time per call in each phase (all its
threads). Prints min / median / max of each side and the median of the pairs' ratios
(client / bare, each pair run back to back): below 1 is better for times, memory and CPU,
above 1 is better for calls per second."""
import os
import statistics
import sys
import time

from harness_runs import (alternate, cpu_ns, descendants, enter, loaded_game, make_world,
                          parser, print_table, pss_kib, status_kib)


# --- one run ----------------------------------------------------------------------------------
class Sampler:
    """Reads the UI process's CPU time into each phase report of the call page, before the
    site answers it: the page starts (or ends) timing only after that answer."""

    def __init__(self, site):
        self.pid = None
        original = site._record

        def record(attr, item):
            if attr == "reports" and item.get("kind") == "phase" and self.pid:
                item["cpu_ns"] = cpu_ns(self.pid)
            original(attr, item)
        site._record = record


def one_run(world, sampler, exe, name, index, args):
    def sample(pid):
        sampler.pid = pid
    try:
        with loaded_game(world, exe, name, index, on_start=sample) as run:
            time.sleep(1.0)
            tree = [run.pid] + descendants(run.pid)
            row = dict(probe=run.probe * 1000.0, loaded=run.loaded * 1000.0,
                       peak=status_kib(run.pid, "VmHWM") / 1024.0,
                       pss=sum(pss_kib(p) for p in tree) / 1024.0)
            if args.calls:
                row.update(call_rates(world.site, args, name, run.log_text))
            return row
    finally:
        sampler.pid = None


def call_rates(site, args, name, log_text):
    since = time.monotonic()
    site.command("go", url=f"https://zintu.gg/calls.html?serial={args.serial}"
                           f"&inflight={args.inflight}&rounds={args.rounds}")
    done = site.wait_for(lambda s: [r for r in s.reports if r["t"] > since and r.get("page") == "calls"
                                    and r.get("kind") in ("calls-done", "calls-failed")], 300)
    if not done:
        raise RuntimeError(f"{name}: the call page never finished:\n{log_text()}")
    if done[0]["kind"] == "calls-failed":
        raise RuntimeError(f"{name}: the calls failed: {done[0].get('error')}")
    phases = [r for r in site.reports_of(kind="phase", page="calls") if r["t"] > since]
    out = {}
    for phase in ("serial", "inflight"):
        starts = [r for r in phases if r["phase"] == phase and r["edge"] == "start"]
        ends = [r for r in phases if r["phase"] == phase and r["edge"] == "end"]
        rates = [e["calls"] / (e["ms"] / 1000.0) for e in ends]
        cpu = [(e["cpu_ns"] - s["cpu_ns"]) / e["calls"] / 1000.0 for s, e in zip(starts, ends)]
        out[phase] = statistics.median(rates)
        out[phase + "_cpu"] = statistics.median(cpu)
    return out


# --- the table --------------------------------------------------------------------------------
METRICS = [
    ("probe", "start -> probe request (ms)", "%.0f"),
    ("loaded", "start -> game page loaded (ms)", "%.0f"),
    ("peak", "UI process peak RSS (MiB)", "%.1f"),
    ("pss", "UI + engine processes PSS (MiB)", "%.1f"),
    ("serial", "displayHz() one at a time (calls/s)", "%.0f"),
    ("inflight", "displayHz() 2,000 in flight (calls/s)", "%.0f"),
    ("serial_cpu", "UI CPU per call, one at a time (us)", "%.1f"),
    ("inflight_cpu", "UI CPU per call, 2,000 in flight (us)", "%.1f"),
]


def main():
    ap = parser(15)
    ap.add_argument("--serial", type=int, default=1000, help="calls awaited one at a time, per round")
    ap.add_argument("--inflight", type=int, default=2000, help="calls in flight at once, per round")
    ap.add_argument("--rounds", type=int, default=3, help="rounds of both call phases per run")
    ap.add_argument("--no-calls", dest="calls", action="store_false", help="start-up and memory only")
    args = ap.parse_args()
    refused = enter(__file__, args.client, args.bare, "startup bench: cannot run here:")
    if refused is not None:
        return refused
    world = make_world(args.client)
    sampler = Sampler(world.site)
    try:
        exes = {"client": os.path.abspath(args.client), "bare": os.path.abspath(args.bare)}
        rows = alternate(args.pairs,
                         lambda name, index: one_run(world, sampler, exes[name], name, index, args))
        print(f"client: {args.client}\nbare:   {args.bare}\npairs:  {args.pairs} (runs alternated)")
        print_table(METRICS, rows["client"], rows["bare"])
        return 0
    except RuntimeError as e:
        print(f"startup bench: {e}", file=sys.stderr)
        return 1
    finally:
        world.close()


if __name__ == "__main__":
    sys.exit(main())
