#!/usr/bin/env python3
"""Runs one group of end-to-end tests against the real client:

    run_group.py --client <path to zintu> --group <start_page|window|navigation> [--artifacts DIR]

It checks that the machine can host the tests (root, unshare, Xvfb, ...), then runs itself
again in new network, mount and PID namespaces, sets up the test machine there and runs the
group's test module."""
import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from harness import env  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--client", required=True)
    ap.add_argument("--group", required=True)
    ap.add_argument("--artifacts", default="")
    ap.add_argument("tests", nargs="*", help="test names within the group (default: all)")
    args = ap.parse_args()
    refused = env.enter_namespace(__file__, args.client,
                                  "e2e: cannot run the end-to-end tests on this machine:")
    if refused is not None:
        return refused
    from harness.world import World, ClientCase
    module = __import__(f"test_{args.group}")
    try:
        world = World(os.path.abspath(args.client), args.artifacts)
    except env.SetupError as e:
        print(f"e2e: setting up the test machine failed: {e}", file=sys.stderr)
        return 2
    try:
        ClientCase.world = world
        loader = unittest.TestLoader()
        if args.tests:
            suite = unittest.TestSuite(loader.loadTestsFromName(t, module) for t in args.tests)
        else:
            suite = loader.loadTestsFromModule(module)
        result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
        ok = result.wasSuccessful() and result.testsRun > 0
        return 0 if ok else 1
    finally:
        world.close()


if __name__ == "__main__":
    sys.exit(main())
