"""The files written from others: each is what its generator writes today."""

import doctest
import importlib
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
TABLES = ["python/cycleperiod/_tables.py", "python/cycleperiod/_version.py",
          "tools/cycleperiod/measure/series_table.h", "include/cycleperiod_stream.h",
          "src/stream/error_text.cpp", "js/src/tables.mjs", "js/package.json"]


def run(script, *arguments):
    return subprocess.run([sys.executable, str(ROOT / "scripts" / script), *arguments], capture_output=True, text=True)


def test_the_tables_are_the_headers_and_the_project_version():
    check = run("public_tables.py", "--check")
    assert check.returncode == 0, check.stderr


def copy_sources(tmp_path):
    for relative in ["include/cycleperiod.h", "CMakeLists.txt", "scripts/public_names.txt",
                     "tools/cycleperiod/read/column_names.h", "docs/cli.md", *TABLES]:
        (tmp_path / relative).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(ROOT / relative, tmp_path / relative)


def test_a_change_to_a_header_makes_the_check_fail_naming_the_files(tmp_path):
    copy_sources(tmp_path)
    header = tmp_path / "include/cycleperiod.h"
    text = header.read_text()
    header.write_text(text.replace("  PhaseAngle = 10\n", "  PhaseAngle = 10,\n  /** A new series. */\n  NewSeries = 11\n"))
    # A constant without its public names is refused, naming it.
    check = run("public_tables.py", "--check", "--root", str(tmp_path))
    assert check.returncode == 1 and "no row for ['NewSeries']" in check.stderr, check.stderr
    with open(tmp_path / "scripts/public_names.txt", "a") as names:
        names.write("NewSeries  new-series  new_series  new_series  newSeries\n")
    check = run("public_tables.py", "--check", "--root", str(tmp_path))
    assert check.returncode == 1
    assert ("python/cycleperiod/_tables.py, tools/cycleperiod/measure/series_table.h, "
            "include/cycleperiod_stream.h, js/src/tables.mjs") in check.stderr
    assert run("public_tables.py", "--root", str(tmp_path)).returncode == 0
    assert '"new_series": 11' in (tmp_path / TABLES[0]).read_text()
    assert '{"new-series", NewSeries, SeriesTitle(NewSeries)}' in (tmp_path / TABLES[2]).read_text()
    assert "  float phase_angle;\n  float new_series;\n  /* End of" in (tmp_path / TABLES[3]).read_text()
    assert 'Object.freeze(["newSeries", "new-series", 11, "A new series."]),' in (tmp_path / TABLES[5]).read_text()


@pytest.mark.parametrize("edit, message", [
    (lambda t: t.replace("PhaseAngle ", "PhaseAngles "), "no row for ['PhaseAngle']"),
    (lambda t: t + "Phase  phase-2  phase_2  phase_2  phase2\n", "Phase has two rows"),
    (lambda t: t.replace("phase-angle", "phase"), "two series share a name in column cli"),
    (lambda t: t.replace(" phaseAngle\n", "\n"), "PhaseAngle has 4 names for 5 columns"),
])
def test_the_names_table_has_one_row_for_each_constant(tmp_path, edit, message):
    copy_sources(tmp_path)
    names = tmp_path / "scripts/public_names.txt"
    names.write_text(edit(names.read_text()))
    check = run("public_tables.py", "--check", "--root", str(tmp_path))
    assert check.returncode == 1 and message in check.stderr, check.stderr


def test_a_renamed_constant_keeps_its_public_names(tmp_path):
    copy_sources(tmp_path)
    for relative in ["include/cycleperiod.h", "scripts/public_names.txt"]:
        path = tmp_path / relative
        path.write_text(path.read_text().replace("AbsPhaseRatio", "PhaseRatioSize"))
    assert run("public_tables.py", "--root", str(tmp_path)).returncode == 0
    assert '"abs_phase_ratio": 9,' in (tmp_path / TABLES[0]).read_text()
    assert '{"abs-phase-ratio", PhaseRatioSize, SeriesTitle(PhaseRatioSize)}' in (tmp_path / TABLES[2]).read_text()


def test_an_error_codes_comment_is_its_text(tmp_path):
    copy_sources(tmp_path)
    header = tmp_path / "include/cycleperiod_stream.h"
    header.write_text(header.read_text().replace("/** No bar to revise: push one first. */",
                                                 '/** No bar to "revise" yet. */'))
    check = run("public_tables.py", "--check", "--root", str(tmp_path))
    assert check.returncode == 1 and "src/stream/error_text.cpp" in check.stderr
    assert run("public_tables.py", "--root", str(tmp_path)).returncode == 0
    assert 'return "no bar to \\"revise\\" yet";' in (tmp_path / TABLES[4]).read_text()


def test_the_python_reference_is_the_docstrings():
    check = run("python_reference.py", "--check")
    assert check.returncode == 0, check.stderr


@pytest.mark.parametrize("name", ["cycleperiod", "cycleperiod.stream", "cycleperiod.dask"])
def test_the_docstrings_examples_run(name):
    # The reference shows them; here they run and their printed results are checked.
    result = doctest.testmod(importlib.import_module(name))
    assert result.attempted > 0 and result.failed == 0


def test_the_column_names_are_the_hosts_table(tmp_path):
    """Python reads the host's one table of usual column names, by key."""
    from cycleperiod import _tables
    assert list(_tables.TIME_COLUMN_NAMES)[:3] == ["date", "time", "datetime"]
    assert _tables.TIME_COLUMN_NAMES["opentime"] == "stamp"
    assert list(_tables.TIME_COLUMN_NAMES).index("opentime") < list(_tables.TIME_COLUMN_NAMES).index("closetime")
    assert {"maximo", "najwyzszy", "plushaut"} <= set(_tables.HIGH_COLUMN_NAMES)
    assert _tables.column_key('"<M\u00c1XIMO>" ') == _tables.column_key("Ma\u0301ximo") == "maximo"
    copy_sources(tmp_path)
    names = tmp_path / "tools/cycleperiod/read/column_names.h"
    names.write_text(names.read_text(encoding="utf-8").replace('"Najniższy",', '"Najniższy", "Bajo",'), encoding="utf-8")
    assert run("public_tables.py", "--check", "--root", str(tmp_path)).returncode == 1
    assert run("public_tables.py", "--root", str(tmp_path)).returncode == 0
    assert "'najnizszy', 'bajo',)" in (tmp_path / TABLES[0]).read_text(encoding="utf-8")
    assert "`Najniższy`, `Bajo` |" in (tmp_path / "docs/cli.md").read_text(encoding="utf-8")
    names.write_text(names.read_text(encoding="utf-8").replace('"Bajo",', '"LOW",'), encoding="utf-8")
    duplicate = run("public_tables.py", "--root", str(tmp_path))
    assert duplicate.returncode == 1 and "distinct ASCII keys" in duplicate.stderr


def test_the_keys_drop_accents_as_unicode_decomposes_them():
    """The host's table of base letters is Unicode's decomposition of U+00C0 to U+017F."""
    import unicodedata
    from cycleperiod import _tables
    for code in range(0xC0, 0x180):
        base = unicodedata.normalize("NFKD", chr(code))[0].lower()
        expected = base if base.isascii() and base.isalpha() else chr(code)
        assert _tables.column_key(chr(code)) == expected, hex(code)


def test_the_time_tables_are_the_hosts():
    check = run("time_tables.py", "--check")
    assert check.returncode == 0, check.stderr


def test_the_manual_lists_every_form_of_the_table_and_each_example_reads():
    """docs/cli.md's table of time stamps shows each form of the host's table,
    and every stamp it shows reads, as the one instant it names."""
    from cycleperiod._stamps import read_stamps
    from cycleperiod._time_tables import DATE_FORMS
    text = (ROOT / "docs/cli.md").read_text()
    table = text[text.index("| form | example |"):]
    table = table[:table.index("\n\n")]
    shown = re.findall(r"`([^`]+)`", table)
    for _, example, _ in DATE_FORMS:
        assert example in shown, example
    june30 = 1688083200 * 10**9
    for stamp in shown:
        if stamp in ("-", "/", "."):
            continue
        instant = int(read_stamps([stamp], str)[0])
        assert stamp == "09:30" or june30 <= instant < june30 + 86400 * 10**9, stamp
