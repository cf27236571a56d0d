"""pip install --no-build-isolation of the python folder, into a venv that
sees the system's numpy, offline: it builds the libraries from the source
tree, or stops saying what to run; never an install that cannot import."""

import ctypes.util
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SKIP = shutil.ignore_patterns("build", ".git", "*.egg-info", "__pycache__")


def venv(where):
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(where)], check=True)
    return where / "bin" / "python"


def clean():
    """This environment without the variables that point at the built package."""
    return {k: v for k, v in os.environ.items() if not k.startswith("CYCLEPERIOD_") and k != "PYTHONPATH"}


def pip_install(python, folder):
    return subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--no-build-isolation", str(folder)],
                          capture_output=True, text=True, env=clean())




def test_from_a_source_tree_without_a_build_it_builds_the_libraries(tmp_path):
    if shutil.which("cmake") is None:
        pytest.skip("no cmake")
    shutil.copytree(ROOT, tmp_path / "tree", ignore=SKIP)  # the source tree without its builds
    python = venv(tmp_path / "venv")
    install = pip_install(python, tmp_path / "tree" / "python")
    assert install.returncode == 0, install.stdout + install.stderr
    script = ("import cycleperiod; s = cycleperiod.Stream(); s.push_many([10.0] * 9, [9.0] * 9); "
              "print(cycleperiod.library_path); print(cycleperiod.cycle_period([10.0 + k for k in range(8)], "
              "[8.0 + k for k in range(8)], 'quadrature')[7])")
    run = subprocess.run([str(python), "-c", script], capture_output=True, text=True, cwd="/", env={})
    assert run.returncode == 0, run.stderr
    where, value = run.stdout.split()
    assert where.startswith(str(tmp_path / "venv")) and float(value) == float(__import__("numpy").float32(-2.366))


def test_elsewhere_without_libraries_it_stops_saying_what_to_run(tmp_path):
    if ctypes.util.find_library("cycleperiod") or ctypes.util.find_library("cycleperiod_stream"):
        pytest.skip("the system has the libraries")
    shutil.copytree(ROOT / "python", tmp_path / "python", ignore=SKIP)
    python = venv(tmp_path / "venv")
    install = pip_install(python, tmp_path / "python")
    assert install.returncode != 0 and "Successfully installed" not in install.stdout
    assert "no cycleperiod library to bundle and none on the system: run pip on the python folder of the source " \
           "tree" in install.stdout + install.stderr
    assert subprocess.run([str(python), "-c", "import cycleperiod"], cwd="/", capture_output=True,
                          env=clean()).returncode != 0
