#!/usr/bin/env python3
"""Measures how long each test of a build takes on this machine and writes
tests/test-times.txt, from which the build derives each test's time limit
and its `slow` label (tests/test_times.cmake).

    python3 scripts/test_times.py build/release            # three runs
    python3 scripts/test_times.py build/release --runs 5

Run it on a quiet machine, after the tests have passed once, whenever tests
are added or become faster or slower. Each run is the whole suite at the
machine's core count, as `./build.sh test` runs it; each test's figure is
its longest time over the runs, in milliseconds. Needs only Python's
standard library and ctest."""
import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
OUTPUT = os.path.join(ROOT, "tests", "test-times.txt")


def run_once(build):
    with tempfile.TemporaryDirectory() as folder:
        junit = os.path.join(folder, "tests.xml")
        status = subprocess.call(
            ["ctest", "--test-dir", build, "-j", str(os.cpu_count() or 1), "--output-junit", junit,
             "--timeout", "1800"], stdout=subprocess.DEVNULL)
        if status != 0:
            sys.exit("test_times.py: the tests failed; measure a build whose tests pass")
        tree = ElementTree.parse(junit)
    return {case.get("name"): float(case.get("time")) for case in tree.iter("testcase")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build folder, e.g. build/release")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    longest = {}
    for run in range(args.runs):
        for name, seconds in run_once(args.build).items():
            longest[name] = max(longest.get(name, 0.0), seconds)
        print(f"run {run + 1} of {args.runs}: {len(longest)} tests", file=sys.stderr)
    with open(OUTPUT, "w", encoding="utf-8") as file:
        file.write("# Each test's longest time in milliseconds over several runs of the whole\n"
                   "# suite on a quiet machine, then its name; written by scripts/test_times.py.\n")
        for name in sorted(longest):
            file.write(f"{max(1, round(longest[name] * 1000))} {name}\n")
    print(f"wrote {os.path.relpath(OUTPUT, ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
