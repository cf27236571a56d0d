#!/usr/bin/env python3
"""Runs the code blocks of the README and of the pages under docs/.

Every fenced block carries a tag in an HTML comment on the line just before
its opening fence, so that no example can drift from the code unnoticed:

  <!-- run -->                      run it (sh, python, c, cpp, js)
  <!-- run: fixture=market.csv -->  run it in a folder that holds these fixtures
  <!-- run: continues -->           run it after the page's previous block of the
                                    same language (python: as one script)
  <!-- compile -->                  c or cpp that is compiled against the public
                                    headers but not run (declarations, fragments)
  <!-- output -->                   the exact standard output of the block before
  <!-- not run: REASON -->          shown only; the reason is required

Blocks of one page run in one folder, in page order, so a later block reads
the files an earlier one wrote. The host is first on PATH; Python finds the
package and the built libraries through the environment; C and C++ link the
built libraries; JavaScript (an ES module, run by Node) imports the built
package as "cycleperiod". A block passes when it exits with status 0 (and its output
block, if any, matches).

It also checks that every relative link points at a file (and heading)
that exists, and that the C reference names every function and error code
of the public headers.

Usage: check_code_blocks.py --source DIR --work DIR --host FILE --library FILE
       --stream-library FILE [--python FILE] [--js-package DIR] [--node FILE]
       [PAGE.md ...]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
from pathlib import Path

FENCE = re.compile(r"^(```+)\s*([\w+-]*)\s*$")
TAG = re.compile(r"^<!--\s*(run|compile|output|not run)\s*(?::\s*(.*?))?\s*-->\s*$")
LANGUAGES = {"sh": "sh", "bash": "sh", "python": "python", "c": "c", "cpp": "cpp", "c++": "cpp", "js": "js",
             "javascript": "js"}
TIMEOUT = 180
# A function declaration in a compiled block: a name, its parameters, a semicolon.
DECLARATION = re.compile(r"(\w+)\s*\([^;{}()]*(?:\[[^\]]*\][^;{}()]*)*\)\s*;")


class Block:
    def __init__(self, page, line, language, text, verb, argument):
        self.page, self.line, self.language, self.text = page, line, language, text
        self.verb, self.argument = verb, argument

    def where(self):
        return f"{self.page}:{self.line}"


def parse(page, relative):
    """The page's fenced blocks with their tags; a block without one is an error."""
    lines = page.read_text(encoding="utf-8").splitlines()
    blocks, errors = [], []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        fence, language = opening.group(1), opening.group(2).lower()
        start = i
        i += 1
        body = []
        while i < len(lines) and lines[i].strip() != fence:
            body.append(lines[i])
            i += 1
        i += 1
        tag = TAG.match(lines[start - 1].strip()) if start > 0 else None
        if not tag:
            errors.append(f"{relative}:{start + 1}: a code block without a tag "
                          "(<!-- run -->, <!-- compile -->, <!-- output --> or <!-- not run: REASON -->)")
            continue
        verb, argument = tag.group(1), (tag.group(2) or "").strip()
        if verb == "not run" and not argument:
            errors.append(f"{relative}:{start + 1}: 'not run' needs its reason")
        if verb in ("run", "compile") and LANGUAGES.get(language) is None:
            errors.append(f"{relative}:{start + 1}: cannot {verb} a block of language '{language}'")
        if verb == "compile" and LANGUAGES.get(language) not in ("c", "cpp"):
            errors.append(f"{relative}:{start + 1}: only C and C++ blocks are compiled")
        blocks.append(Block(relative, start + 1, LANGUAGES.get(language, language), "\n".join(body) + "\n",
                            verb, argument))
    return blocks, errors


def options_of(argument):
    """'fixture=a.csv,b.csv continues' -> {'fixture': ['a.csv', 'b.csv'], 'continues': []}."""
    options = {}
    for word in argument.split():
        name, _, value = word.partition("=")
        options[name] = [v for v in value.split(",") if v]
    return options


# Fixtures: small files that the pages name. Each is made the same way every
# run (fixed seeds), so an output block can show what a command prints.

def bars(rng, count, start=100.0):
    price = start
    for _ in range(count):
        price = max(1.0, price + rng.gauss(0.0, 1.0))
        spread = abs(rng.gauss(0.0, 0.8)) + 0.2
        yield round(price + spread / 2, 2), round(price - spread / 2, 2)


def days(count):
    # Weekdays from 2024-01-01 (a Monday), as trading days.
    import datetime
    day = datetime.date(2024, 1, 1)
    made = 0
    while made < count:
        if day.weekday() < 5:
            yield day.isoformat()
            made += 1
        day += datetime.timedelta(days=1)


def make_market(path):
    """20 symbols x 50 days, one table sorted by date (the symbols interleaved)."""
    rng = random.Random(20)
    symbols = [f"S{k:02d}" for k in range(20)]
    series = {s: list(bars(rng, 50, 20.0 + 10 * k)) for k, s in enumerate(symbols)}
    with open(path, "w") as out:
        out.write("date,symbol,high,low\n")
        for d, date in enumerate(days(50)):
            for s in symbols:
                high, low = series[s][d]
                out.write(f"{date},{s},{high},{low}\n")


def make_export(path):
    """60 days newest first, with one day whose low is missing."""
    rng = random.Random(7)
    rows = [(date, high, low) for date, (high, low) in zip(days(60), bars(rng, 60))]
    with open(path, "w") as out:
        out.write("Date,High,Low\n")
        for k, (date, high, low) in enumerate(reversed(rows)):
            out.write(f"{date},{high},{'' if k == 20 else low}\n")


def make_folder(path):
    """prices/AAA.csv, prices/BBB.csv, prices/CCC.csv: one symbol a file."""
    path.mkdir()
    for k, name in enumerate(["AAA", "BBB", "CCC"]):
        rng = random.Random(k)
        with open(path / f"{name}.csv", "w") as out:
            out.write("date,high,low\n")
            for date, (high, low) in zip(days(80), bars(rng, 80)):
                out.write(f"{date},{high},{low}\n")


def make_fixture(name, source, folder, env, python):
    target = folder / name
    if target.exists():
        return
    if name == "prices.csv":
        shutil.copy(source / "data" / "goog-2004-2008.csv", target)
    elif name == "market.csv":
        make_market(target)
    elif name == "export.csv":
        make_export(target)
    elif name == "prices":
        make_folder(target)
    elif name == "cycle-vs-walk.csv":
        subprocess.run([python, str(source / "scripts" / "guide_figures.py"), "--cycle-vs-walk", str(target)],
                       env=env, check=True, timeout=TIMEOUT)
    else:
        raise ValueError(f"no fixture named '{name}'")


def run_block(block, previous, args, folder, env):
    """Runs one block in the page's folder; returns (error or None, standard output)."""
    options = options_of(block.argument) if block.verb == "run" else {}
    for name in options.get("fixture", []):
        make_fixture(name, args.source, folder, env, args.python)
    text = block.text
    if "continues" in options:
        if previous is None:
            return "'continues' without an earlier block of its language on the page", ""
        text = previous + text
    stem = f"block-{block.line}"
    if block.language == "sh":
        command = ["bash", "-euo", "pipefail", "-c", text]
    elif block.language == "python":
        (folder / f"{stem}.py").write_text(text)
        command = [args.python, f"{stem}.py"]
    elif block.language == "js":
        if args.js_package is None:
            return "a JavaScript block, but no --js-package to run it with", ""
        modules = folder / "node_modules"
        if not (modules / "cycleperiod").exists():
            modules.mkdir(exist_ok=True)
            (modules / "cycleperiod").symlink_to(Path(args.js_package).resolve())
        (folder / f"{stem}.mjs").write_text(text)
        command = [args.node, f"{stem}.mjs"]
    else:
        c = block.language == "c"
        source = folder / f"{stem}.{'c' if c else 'cpp'}"
        source.write_text(text)
        library_dir = str(Path(args.library).resolve().parent)
        compiler = [os.environ.get("CC", "cc"), "-std=c99"] if c else [os.environ.get("CXX", "c++"), "-std=c++17"]
        compiler += ["-Wall", "-Wextra", "-Werror", "-I", str(args.source / "include")]
        if block.verb == "compile":
            # A declaration that matches the headers' is redundant; one that
            # differs does not compile; one the headers lack draws no warning.
            compiler += ["-fsyntax-only", "-Wredundant-decls", "-Wno-error=redundant-decls", str(source)]
        else:
            compiler += [str(source), "-o", stem, "-L", library_dir, f"-Wl,-rpath,{library_dir}",
                         "-lcycleperiod_stream", "-lcycleperiod", "-ldl", "-lm"]
        built = subprocess.run(compiler, cwd=folder, env=env, capture_output=True, text=True, timeout=TIMEOUT)
        if built.returncode != 0:
            return f"does not compile:\n{built.stderr}", ""
        if block.verb == "compile":
            missing = [name for name in DECLARATION.findall(text)
                       if f"redundant redeclaration of '{name}'" not in built.stderr]
            if missing:
                return f"not declared in the public headers: {', '.join(missing)}", ""
            return None, ""
        command = [f"./{stem}"]
    try:
        done = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return f"still running after {TIMEOUT} s", ""
    if done.returncode != 0:
        return f"exit status {done.returncode}:\n{done.stdout[-2000:]}{done.stderr[-2000:]}", done.stdout
    return None, done.stdout


def slug(heading):
    """The anchor a Markdown renderer gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower().replace("`", ""))
    return text.replace(" ", "-")


def broken_links(page, relative):
    """Relative links that point at no file, or at no heading of their page."""
    text = page.read_text(encoding="utf-8")
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    broken = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"\w+:", target):
            continue
        path, _, anchor = target.partition("#")
        linked = (page.parent / path).resolve() if path else page
        if not linked.exists():
            broken.append(f"{relative}: a link to {target}, which does not exist")
        elif anchor and linked.suffix == ".md":
            headings = re.findall(r"^#+\s+(.*)$", linked.read_text(encoding="utf-8"), flags=re.M)
            if anchor not in {slug(h) for h in headings}:
                broken.append(f"{relative}: a link to {target}, a heading that does not exist")
    return broken


def unreferenced(source):
    """Every function and error code of the public headers is in the C reference."""
    reference = (source / "docs" / "c-api.md").read_text(encoding="utf-8")
    missing = []
    for header in sorted((source / "include").glob("*.h")):
        text = header.read_text(encoding="utf-8")
        names = re.findall(r"_CALL\s+(\w+)\s*\(", text)
        names += [f"`{code}`" for code in re.findall(r"#define CYCLEPERIOD_STREAM_(\w+) \(", text)]
        missing += [f"docs/c-api.md: {name} of {header.name} is not described" for name in names
                    if name not in reference]
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--stream-library", required=True)
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--js-package", help="the built JavaScript package's folder")
    parser.add_argument("--node", default="node")
    parser.add_argument("pages", nargs="*", type=Path)
    args = parser.parse_args()
    args.source = args.source.resolve()
    pages = args.pages or [args.source / "README.md", *sorted((args.source / "docs").glob("*.md"))]

    env = dict(os.environ)
    env["PATH"] = f"{Path(args.host).resolve().parent}{os.pathsep}{env.get('PATH', '')}"
    env["PYTHONPATH"] = str(args.source / "python")
    env["CYCLEPERIOD_LIBRARY"] = str(Path(args.library).resolve())
    env["CYCLEPERIOD_STREAM_LIBRARY"] = str(Path(args.stream_library).resolve())
    env["LD_LIBRARY_PATH"] = str(Path(args.library).resolve().parent)
    env["LC_ALL"] = "C"  # the compilers' messages in plain quotes

    failures, counts = [], {"run": 0, "compile": 0, "output": 0, "not run": 0}
    for page in pages:
        relative = page.resolve().relative_to(args.source)
        blocks, errors = parse(page, relative)
        failures += errors + broken_links(page, relative)
        folder = args.work / str(relative).replace("/", "_").removesuffix(".md")
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        previous_text, last_output, last_ran = {}, None, None
        for block in blocks:
            counts[block.verb] += 1
            if block.verb == "not run":
                continue
            if block.verb == "output":
                if last_ran is None or last_output is None:
                    failures.append(f"{block.where()}: an output block that follows no block that ran")
                elif last_output != block.text:
                    failures.append(f"{block.where()}: the block at line {last_ran.line} printed\n"
                                    f"{last_output}instead of\n{block.text}")
                last_output = None
                continue
            error, output = run_block(block, previous_text.get(block.language), args, folder, env)
            if error:
                failures.append(f"{block.where()}: {error}")
            previous_text[block.language] = previous_text.get(block.language, "") \
                if "continues" in options_of(block.argument) else ""
            previous_text[block.language] += block.text
            last_output, last_ran = (output, block) if block.verb == "run" else (None, None)

    failures += unreferenced(args.source)
    print(f"code blocks: {counts['run']} run, {counts['compile']} compiled, {counts['output']} outputs "
          f"compared, {counts['not run']} not run")
    for failure in failures:
        print(f"FAIL {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
