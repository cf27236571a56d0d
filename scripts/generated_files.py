"""What the scripts that write generated sources share: the command line
(--check, --root) and writing the files, or comparing them and naming those
that differ. Needs nothing beyond Python's standard library."""
import argparse
import os
import sys


def arguments(doc):
    """The command line of a generator whose module docstring is `doc`."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--root", help="the source tree (default: the script's)")
    return parser.parse_args()


def write_or_check(root, files, check, generator):
    """Writes each of `files` (relative path: text) under `root` that differs,
    or with `check` names them; returns the exit status."""
    stale = []
    for relative, text in files.items():
        path = os.path.join(root, relative)
        try:
            with open(path, encoding="utf-8") as file:
                current = file.read()
        except FileNotFoundError:
            current = None
        if current == text:
            continue
        if check:
            stale.append(relative)
        else:
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)
            print(f"wrote {relative}")
    if stale:
        print(f"out of date with their sources: {', '.join(stale)}; run python3 {generator}",
              file=sys.stderr)
        return 1
    return 0
