#!/usr/bin/env python3
"""Writes the tables that the Python package and the command-line host take
from the public C headers and from the series' public names
(scripts/public_names.txt), and Python's version from CMake's project line:

    python/cycleperiod/_tables.py         series names and codes, warm-up count,
                                          no-value bits, the stream's error codes,
                                          and the usual column names of the host's
                                          tools/cycleperiod/read/column_names.h
    python/cycleperiod/_version.py        the project's version
    tools/cycleperiod/measure/series_table.h   the host's series names and codes
    include/cycleperiod_stream.h          the members of the C++ StreamValues,
                                          between their two marker comments
    docs/cli.md                           the table of usual column names,
                                          between its two marker comments
    src/stream/error_text.cpp             the text of each stream error code: its
                                          comment in the header
    js/src/tables.mjs                     the same tables and the version for the
                                          JavaScript package
    js/package.json                       its "version" line, the project's version

    python3 scripts/public_tables.py           # writes the eight files
    python3 scripts/public_tables.py --check   # exit 1, naming each file that differs

Needs nothing beyond Python's standard library."""
import json
import os
import re
import sys

import generated_files

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
SELF = "scripts/public_tables.py"


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as file:
        return file.read()


NAMES = "scripts/public_names.txt"


def public_names(core):
    """The rows of the names table by their first column, each a dict by column;
    every constant of enum CycleOutput has exactly one row."""
    lines = [line.split() for line in read(NAMES).splitlines() if line.strip() and not line.startswith("#")]
    columns, rows = lines[0], lines[1:]
    if columns[0] != "enum":
        raise SystemExit(f"{SELF}: the first column of {NAMES} is not enum")
    table = {}
    for row in rows:
        if len(row) != len(columns):
            raise SystemExit(f"{SELF}: {NAMES}: {row[0]} has {len(row)} names for {len(columns)} columns")
        if row[0] in table:
            raise SystemExit(f"{SELF}: {NAMES}: {row[0]} has two rows")
        table[row[0]] = dict(zip(columns, row))
    missing = [identifier for identifier, _, _ in outputs(core) if identifier not in table]
    if missing:
        raise SystemExit(f"{SELF}: {NAMES} has no row for {missing}, constants of enum CycleOutput")
    for column in columns[1:]:
        used = [row[column] for row in table.values()]
        if len(set(used)) != len(used):
            raise SystemExit(f"{SELF}: {NAMES}: two series share a name in column {column}")
    return table


def doc_before(text, position):
    """The /** ... */ comment that ends just before `position`, as one line."""
    end = text.rfind("*/", 0, position)
    start = text.rfind("/**", 0, end)
    if end < 0 or start < 0 or text[end + 2:position].strip():
        raise SystemExit(f"{SELF}: no doc comment before {text[position:position + 40]!r}")
    body = text[start + 3:end]
    return " ".join(line.strip().lstrip("*").strip() for line in body.splitlines()).strip()


def define(text, name):
    found = re.search(rf"^#define {name} \(?(-?(?:0x)?[0-9A-Fa-f]+)U?\)?\s*$", text, re.M)
    if not found:
        raise SystemExit(f"{SELF}: no #define {name} in the headers")
    return int(found.group(1), 0)


def outputs(header):
    block = re.search(r"enum CycleOutput \{(.*?)\};", header, re.S)
    if not block:
        raise SystemExit(f"{SELF}: no enum CycleOutput in include/cycleperiod.h")
    start = block.start(1)
    found = []
    for entry in re.finditer(r"^\s*([A-Za-z]+) = (\d+),?\s*$", block.group(1), re.M):
        found.append((entry.group(1), int(entry.group(2)), doc_before(header, start + entry.start(1))))
    if [code for _, code, _ in found] != list(range(1, len(found) + 1)):
        raise SystemExit(f"{SELF}: the CycleOutput codes are not 1, 2, 3, ...")
    return found


def errors(header):
    found = []
    for entry in re.finditer(r"^#define CYCLEPERIOD_STREAM_(OK|ERROR_[A-Z_]+) \((-?\d+)\)|"
                             r"^#define CYCLEPERIOD_STREAM_(OK) (0)$", header, re.M):
        name = entry.group(1) or entry.group(3)
        code = int(entry.group(2) or entry.group(4))
        found.append((name, code, doc_before(header, entry.start())))
    return found


def version():
    found = re.search(r"^project\(\w+ VERSION (\d+\.\d+\.\d+)", read("CMakeLists.txt"), re.M)
    if not found:
        raise SystemExit(f"{SELF}: no project(... VERSION x.y.z ...) in CMakeLists.txt")
    return found.group(1)


COLUMN_NAMES = "tools/cycleperiod/read/column_names.h"
TIME_KINDS = {"Date": "date", "TimeOfDay": "time of day", "Stamp": "stamp"}


def between(text, what):
    """The text between the "// Begin WHAT." and "// End WHAT." comments."""
    begin, end = text.find(f"// Begin {what}."), text.find(f"// End {what}.")
    if begin < 0 or end < begin:
        raise SystemExit(f"{SELF}: no Begin/End {what} comments in {COLUMN_NAMES}")
    return text[begin:end]


# The key function, written as it is into the generated module and run here on the
# host's letters, so that the keys written and the function written cannot differ.
COLUMN_KEY = '''def column_key(name):
    """A column name as names are compared: letters and digits only, in lower case,
    accents dropped ("<DATE>" is "date", "Máximo" is "maximo")."""
    out = []
    for c in name:
        code = ord(c)
        if code < 0x80:
            if c.isalnum():
                out.append(c.lower())
        elif 0x300 <= code < 0x370:
            continue
        elif 0xC0 <= code < 0x180 and _LATIN_BASES[code - 0xC0] != "-":
            out.append(_LATIN_BASES[code - 0xC0])
        else:
            out.append(c)
    return "".join(out)
'''


def column_key(bases):
    """The key function over these base letters (see column_names.h)."""
    scope = {"_LATIN_BASES": bases}
    exec(COLUMN_KEY, scope)
    return scope["column_key"]


def raw_names(text, what):
    return re.findall(r'"([^"]+)"', between(text, f"{what} column names"))


def column_names():
    """The usual column names by key: the time's with their kinds, the high's, the low's."""
    text = read(COLUMN_NAMES)
    bases = "".join(re.findall(r'"([a-z-]+)"', text[text.find("LatinBases ="):text.find("static_assert")]))
    if len(bases) != 0x180 - 0xC0:
        raise SystemExit(f"{SELF}: LatinBases in {COLUMN_NAMES} is not 192 letters")
    key_of = column_key(bases)
    time = [(key_of(name), TIME_KINDS[kind]) for name, kind in
            re.findall(r'\{"([^"]+)", TimeKind::(\w+)\}', between(text, "time column names"))]
    prices = [[key_of(name) for name in raw_names(text, what)] for what in ("high", "low")]
    for keys in [[key for key, _ in time]] + prices:
        if len(set(keys)) != len(keys) or not all(re.fullmatch(r"[a-z0-9]+", key) for key in keys):
            raise SystemExit(f"{SELF}: the names in {COLUMN_NAMES} must have distinct ASCII keys: {keys}")
    return time, prices[0], prices[1], bases


def column_tables():
    time, high, low, bases = column_names()
    lines = ["", f"# The usual column names, from {COLUMN_NAMES}, by key (see column_key).",
             "#: The time column's, in order of preference (the first the frame has wins), each",
             "#: with what it holds: a date (joined with a time of day when there is one, else",
             "#: giving way to a whole stamp), a time of day (joined after a date), or a whole stamp.",
             "TIME_COLUMN_NAMES = {"]
    lines += [f'    "{key}": "{kind}",' for key, kind in time]
    lines += ["}", "#: The high column's and the low column's, each in order of preference.",
              f"HIGH_COLUMN_NAMES = ({', '.join(repr(k) for k in high)},)",
              f"LOW_COLUMN_NAMES = ({', '.join(repr(k) for k in low)},)", "",
              "# The base letter of each of U+00C0 to U+017F ('-': kept as it is).",
              f'_LATIN_BASES = "{bases}"', "", "",
              COLUMN_KEY]
    return "\n".join(lines)


USUAL_NAMES_BEGIN = ("  <!-- The usual column names, written by scripts/public_tables.py from "
                     "tools/cycleperiod/read/column_names.h. -->\n")
USUAL_NAMES_END = "  <!-- End of the usual column names. -->\n"


def usual_names_doc(page):
    """docs/cli.md with the table of usual column names between its markers."""
    begin, end = page.find(USUAL_NAMES_BEGIN), page.find(USUAL_NAMES_END)
    if begin < 0 or end < begin:
        raise SystemExit(f"{SELF}: no marker comments around the usual column names in docs/cli.md")
    text = read(COLUMN_NAMES)
    time = re.findall(r'\{"([^"]+)", TimeKind::(\w+)\}', between(text, "time column names"))

    def listed(names):
        return ", ".join(f"`{name}`" for name in names)

    rows = ["  | column | usual names, in order of preference |", "  |---|---|",
            f"  | high | {listed(raw_names(text, 'high'))} |",
            f"  | low | {listed(raw_names(text, 'low'))} |",
            f"  | time | {listed(name for name, _ in time)} |", "",
            f"  Dates: {listed(name for name, kind in time if kind == 'Date')}. Times of day: "
            f"{listed(name for name, kind in time if kind == 'TimeOfDay')}. The others are whole stamps.",
            ""]
    return page[:begin + len(USUAL_NAMES_BEGIN)] + "\n".join(rows) + "\n" + page[end:]


def python_tables(core, stream):
    lines = [f'"""Generated by {SELF} from include/cycleperiod.h,',
             f'include/cycleperiod_stream.h and {COLUMN_NAMES}: do not edit."""', "",
             "#: The series the library computes, by name, with the library's selector.",
             "OUTPUTS = {"]
    names = public_names(core)
    for identifier, code, doc in outputs(core):
        lines.append(f'    "{names[identifier]["python"]}": {code},  # {doc}')
    lines += ["}", "",
              "#: The first bars of every series, which get no value (NaN here).",
              f"WARM_UP_BARS = {define(core, 'CYCLEPERIOD_WARM_UP_BARS')}", "",
              "# The library's mark of a bar without a value.",
              f"NO_VALUE_BITS = 0x{define(core, 'CYCLEPERIOD_NO_VALUE_BITS'):08X}", "",
              "# The values a stream's push writes, one per selector.",
              f"STREAM_VALUES = {define(stream, 'CYCLEPERIOD_STREAM_VALUES')}", "",
              "# The stream library's result codes, by the name after CYCLEPERIOD_STREAM_.",
              "STREAM_CODES = {"]
    for name, code, doc in errors(stream):
        lines.append(f'    "{name}": {code},  # {doc}')
    lines += ["}", ""]
    return "\n".join(lines) + column_tables()


def js_tables(core, stream):
    """The JavaScript package's tables: the outputs by their names in
    JavaScript and on the command line, the warm-up count, the no-value bits,
    the stream's result codes with their texts, and the version."""
    names = public_names(core)
    lines = [f"// Generated by {SELF} from include/cycleperiod.h,",
             f"// include/cycleperiod_stream.h, {NAMES} and CMakeLists.txt: do not edit.", "",
             "// The series the library computes, in its selectors' order: the name in",
             "// JavaScript, the name on the command line, the selector and what it is.",
             "export const OUTPUT_TABLE = Object.freeze(["]
    for identifier, code, doc in outputs(core):
        row = names[identifier]
        lines.append(f'  Object.freeze(["{row["js"]}", "{row["cli"]}", {code}, {json.dumps(doc)}]),')
    lines += ["]);", "",
              "// The first bars of every series, which get no value (NaN here).",
              f"export const WARM_UP_BARS = {define(core, 'CYCLEPERIOD_WARM_UP_BARS')};", "",
              "// The library's mark of a bar without a value.",
              f"export const NO_VALUE_BITS = 0x{define(core, 'CYCLEPERIOD_NO_VALUE_BITS'):08x};", "",
              "// The values a stream's push writes, one per selector.",
              f"export const STREAM_VALUES = {define(stream, 'CYCLEPERIOD_STREAM_VALUES')};", "",
              "// The trust rule's threshold unless one is given, in decibels.",
              f"export const TRUST_BELOW_DB = {trust_below_db(stream)};", "",
              "// The stream library's result codes, by the name after CYCLEPERIOD_STREAM_, with",
              "// the comment in the header that the library's text is made from.",
              "export const STREAM_CODES = Object.freeze({"]
    for name, code, doc in errors(stream):
        lines.append(f"  {name}: {code}, // {doc}")
    lines += ["});", "",
              "// The project's version.",
              f'export const VERSION = "{version()}";', ""]
    return "\n".join(lines)


def trust_below_db(stream):
    found = re.search(r"^#define CYCLEPERIOD_TRUST_BELOW_DB ([0-9]+(?:\.[0-9]+)?)$", stream, re.M)
    if not found:
        raise SystemExit(f"{SELF}: no #define CYCLEPERIOD_TRUST_BELOW_DB in include/cycleperiod_stream.h")
    return found.group(1)


def package_json(text):
    """js/package.json with the project's version on its "version" line."""
    updated, count = re.subn(r'^(  "version": )"[^"]*"', rf'\g<1>"{version()}"', text, count=1, flags=re.M)
    if count != 1:
        raise SystemExit(f'{SELF}: no "version" line in js/package.json')
    return updated


def host_table(core):
    lines = [f"// Generated by {SELF} from include/cycleperiod.h: do not edit.",
             "// The series by their names on the command line and in the CSV header; included",
             "// by measure/series.h after SeriesInfo and SeriesTitle.",
             "#pragma once", "", "namespace cycleperiod::cli {", "",
             "inline constexpr SeriesInfo AllSeries[] = {"]
    names = public_names(core)
    for identifier, _, _ in outputs(core):
        lines.append(f'    {{"{names[identifier]["cli"]}", {identifier}, SeriesTitle({identifier})}},')
    lines += ["};", "", "}  // namespace cycleperiod::cli", ""]
    return "\n".join(lines)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def error_text(stream):
    """CyclePeriodStreamErrorText: each code's comment as a phrase (no capital, no full stop)."""
    lines = [f"// Generated by {SELF} from include/cycleperiod_stream.h: do not edit.",
             "// The text of each error code, for a host's message to its user: the code's",
             "// comment in the header.",
             "#include <cstdint>", "", '#include "cycleperiod_stream.h"', "", 'extern "C" {', "",
             "CYCLEPERIOD_STREAM_API const char* CYCLEPERIOD_STREAM_CALL",
             "CyclePeriodStreamErrorText(int32_t code) {", "  switch (code) {"]
    for name, _, doc in errors(stream):
        if not doc.endswith(".") or not doc[:1].isupper():
            raise SystemExit(f"{SELF}: the comment of CYCLEPERIOD_STREAM_{name} is not a sentence")
        lines += [f"    case CYCLEPERIOD_STREAM_{name}:", f"      return {c_string(doc[0].lower() + doc[1:-1])};"]
    lines += ["    default:", '      return "unknown error";', "  }", "}", "", '}  // extern "C"', ""]
    return "\n".join(lines)


STREAM_VALUES_BEGIN = "  /* The members, written by scripts/public_tables.py from enum CycleOutput. */\n"
STREAM_VALUES_END = "  /* End of the written members. */\n"


def stream_values(core, stream):
    """The stream header with StreamValues' members, one a selector in code order."""
    begin, end = stream.find(STREAM_VALUES_BEGIN), stream.find(STREAM_VALUES_END)
    if begin < 0 or end < begin:
        raise SystemExit(f"{SELF}: no marker comments around StreamValues' members "
                         "in include/cycleperiod_stream.h")
    names = public_names(core)
    members = "".join(f"  float {names[identifier]['stream_values']};\n" for identifier, _, _ in outputs(core))
    return stream[:begin + len(STREAM_VALUES_BEGIN)] + members + stream[end:]


def generated():
    core, stream = read("include/cycleperiod.h"), read("include/cycleperiod_stream.h")
    return {
        "python/cycleperiod/_tables.py": python_tables(core, stream),
        "python/cycleperiod/_version.py": f'"""Generated by {SELF} from CMakeLists.txt: do not edit."""\n\n'
                                          f'__version__ = "{version()}"\n',
        "tools/cycleperiod/measure/series_table.h": host_table(core),
        "include/cycleperiod_stream.h": stream_values(core, stream),
        "src/stream/error_text.cpp": error_text(stream),
        "docs/cli.md": usual_names_doc(read("docs/cli.md")),
        "js/src/tables.mjs": js_tables(core, stream),
        "js/package.json": package_json(read("js/package.json")),
    }


def main():
    arguments = generated_files.arguments(__doc__)
    global ROOT
    ROOT = os.path.abspath(arguments.root or ROOT)
    return generated_files.write_or_check(ROOT, generated(), arguments.check, SELF)


if __name__ == "__main__":
    sys.exit(main())
