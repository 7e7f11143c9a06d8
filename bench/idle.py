#!/usr/bin/env python3
"""The client at idle side by side with the bare engine (bench/bare_engine.cpp), both under the
end-to-end harness (fake site over TLS, Xvfb, own namespaces; needs root):

    bench/idle.py [--client build/bin/zintu] [--bare build/bin/bare_engine] [--pairs 7]
                  [--seconds 10] [--settle 2] [--quiet] [--threads] [--perf DIR]

The two run alternately, each with a fresh profile, in pairs (the first of a pair alternates).
Per run: the game page loads and nothing else happens (the page's own heartbeat to the site,
five requests a second, goes on, the same for both); `--settle` seconds later the CPU time of
the UI process (all its threads) and of its web process, and the UI process's context
switches, are read over the next `--seconds`. With --quiet, the game page first navigates to
a page that reports its load once and then does nothing at all, and that page is measured
instead: what is left is the programs' own idle cost, without the heartbeat.
Prints min / median / max of each side per second and the median of the pairs' ratios
(client / bare, each pair run back to back). --threads also prints where the UI process's
CPU went per thread name (mean over the runs of each side); --perf DIR records each run's UI
process with `perf record -g` into DIR/<side><n>.data during the measured window."""
import collections
import os
import subprocess
import sys
import time

from harness_runs import (alternate, comm, descendants, enter, loaded_game, make_world,
                          parser, print_table, status_value, tasks)
from harness import site as site_module  # noqa: E402 (harness_runs puts the harness on the path)

QUIET_URL = "https://zintu.gg/quiet.html"
QUIET_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>quiet</title>
<style>html, body { margin: 0; height: 100%; background: #101828; color: #c0c8d8; font: 20px sans-serif; }</style>
</head><body><main>QUIET</main>
<script>
fetch("/report", { method: "POST", body: JSON.stringify({ kind: "load", page: "quiet", top: true }) });
</script>
</body></html>"""


def go_quiet(site, name, run):
    since = time.monotonic()
    site.command("go", url=QUIET_URL)
    if not site.wait_for(lambda s: [r for r in s.reports if r["t"] > since and r.get("page") == "quiet"], 30):
        raise RuntimeError(f"{name}: the quiet page never loaded:\n{run.log_text()}")


def web_process(pid):
    """The engine's web process among the UI process's descendants (None if not found)."""
    for p in descendants(pid):
        if comm(p).startswith("WebKitWebProces"):
            return p
    return None


def threads(pid):
    """Per thread of the process: its name, CPU time so far (ns) and context switches so far
    (voluntary: the thread went to sleep, so their rate is its rate of wake-ups; involuntary)."""
    out = {}
    for tid in tasks(pid):
        task = f"{pid}/task/{tid}"
        try:
            with open(f"/proc/{task}/schedstat") as f:
                ns = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        # Unnamed threads (the engine's allocator scavenger, say) carry the program's name.
        name = "(main thread)" if tid == pid else comm(task)
        out[tid] = (name, ns, status_value(task, "voluntary_ctxt_switches"),
                    status_value(task, "nonvoluntary_ctxt_switches"))
    return out


def spent(before, after):
    """What the threads alive at the end did between two snapshots, per thread name: CPU (ns),
    voluntary and involuntary switches. A thread started in between counts from zero; one that
    ended in between is left out (a sum over the live threads would go backwards)."""
    out = collections.defaultdict(lambda: [0, 0, 0])
    for tid, (name, *now) in after.items():
        then = before.get(tid, (name, 0, 0, 0))[1:]
        for i in range(3):
            out[name][i] += now[i] - then[i]
    return out


def one_run(world, exe, name, index, args):
    with loaded_game(world, exe, name, index) as run:
        if args.quiet:
            go_quiet(world.site, name, run)
        time.sleep(args.settle)
        web = web_process(run.pid)
        if web is None:
            raise RuntimeError(f"{name}: no web process under the UI process:\n{run.log_text()}")
        ui0, web0 = threads(run.pid), threads(web)
        t0 = time.monotonic()
        if args.perf:
            out = os.path.join(args.perf, f"{name}{index}.data")
            subprocess.run(["perf", "record", "-g", "-q", "-o", out, "-p", str(run.pid),
                            "--", "sleep", str(args.seconds)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=args.seconds + 60)
        else:
            time.sleep(args.seconds)
        dt = time.monotonic() - t0
        ui1, web1 = threads(run.pid), threads(web)
        if run.proc.poll() is not None:
            raise RuntimeError(f"{name}: ended while measured:\n{run.log_text()}")
        ui, web = spent(ui0, ui1), spent(web0, web1)
        total = [sum(v[i] for v in ui.values()) for i in range(3)]
        row = dict(ui=total[0] / dt / 1e6, web=sum(v[0] for v in web.values()) / dt / 1e6,
                   vol=total[1] / dt, invol=total[2] / dt)
        return row, collections.Counter({k: v[0] / dt for k, v in ui.items()})


METRICS = [
    ("ui", "UI process CPU (ms/s)", "%.1f"),
    ("web", "web process CPU (ms/s)", "%.1f"),
    ("vol", "UI wake-ups (voluntary switches/s)", "%.0f"),
    ("invol", "UI preemptions (involuntary switches/s)", "%.0f"),
]


def print_threads(name, per_thread, runs):
    print(f"{name}: UI process CPU per thread name (ms/s, mean over {runs} runs)")
    for thread, ns in per_thread.most_common():
        if ns / runs >= 0.05e6:
            print(f"  {thread:20} {ns / runs / 1e6:6.2f}")


def main():
    ap = parser(7)
    ap.add_argument("--seconds", type=float, default=10.0, help="length of the measured window")
    ap.add_argument("--settle", type=float, default=2.0, help="wait after the page loaded")
    ap.add_argument("--quiet", action="store_true", help="measure a page that does nothing instead")
    ap.add_argument("--threads", action="store_true", help="also print the UI CPU per thread")
    ap.add_argument("--perf", metavar="DIR", help="perf record -g each UI process into DIR")
    args = ap.parse_args()
    refused = enter(__file__, args.client, args.bare, "idle bench: cannot run here:")
    if refused is not None:
        return refused
    if args.perf:
        os.makedirs(args.perf, exist_ok=True)
    pages = site_module.ExtraPages("zintu-idle-", {"quiet.html": QUIET_PAGE})
    pages.install()
    world = make_world(args.client)
    try:
        threads = {"client": collections.Counter(), "bare": collections.Counter()}
        exes = {"client": os.path.abspath(args.client), "bare": os.path.abspath(args.bare)}

        def run(name, index):
            row, per_thread = one_run(world, exes[name], name, index, args)
            threads[name].update(per_thread)
            return row
        rows = alternate(args.pairs, run)
        print(f"client: {args.client}\nbare:   {args.bare}\npairs:  {args.pairs} (runs alternated), "
              f"{args.seconds:g} s measured from {args.settle:g} s after the "
              f"{'quiet' if args.quiet else 'game'} page loaded")
        print_table(METRICS, rows["client"], rows["bare"])
        if args.threads:
            for name in ("client", "bare"):
                print_threads(name, threads[name], args.pairs)
        return 0
    except RuntimeError as e:
        print(f"idle bench: {e}", file=sys.stderr)
        return 1
    finally:
        world.close()
        pages.remove()


if __name__ == "__main__":
    sys.exit(main())
