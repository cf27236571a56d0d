"""Run by an installed Python with no environment: the module loads the
library of the installed tree (under ROOT) and gives the host's values.
Usage: check_module.py ROOT EXPECTED_CSV [SITE]
SITE: the folder that holds the module, added to the path as the system's
Python has its own dist-packages (none for a venv)."""

import csv
import os
import sys

import numpy as np

root, expected_csv = os.path.realpath(sys.argv[1]), sys.argv[2]
assert "CYCLEPERIOD_LIBRARY" not in os.environ and "PYTHONPATH" not in os.environ
sys.path[0:1] = sys.argv[3:]  # never this script's own folder

import cycleperiod  # noqa: E402

for path in (cycleperiod.__file__, cycleperiod.library_path):
    assert os.path.realpath(path).startswith(root + os.sep), f"{path} is not under {root}"
assert os.path.exists(os.path.join(os.path.dirname(cycleperiod.__file__), "py.typed")), "no py.typed marker"

with open(expected_csv, newline="") as text:
    rows = list(csv.DictReader(text))
high = np.array([float(row["high"]) for row in rows])
low = np.array([float(row["low"]) for row in rows])
frame = cycleperiod.measure(None, list(cycleperiod.OUTPUTS), high=high, low=low)
for name in cycleperiod.OUTPUTS:
    expected = np.array([float(row[name.replace("_", "-")] or "nan") for row in rows], dtype=np.float32)
    assert np.array_equal(frame[name].to_numpy(np.float32).view(np.int32), expected.view(np.int32)), name

if hasattr(cycleperiod, "Stream"):  # the stream library, when the build has one
    stream = cycleperiod.Stream()
    for h, l in zip(high, low):
        values = stream.push(h, l)
    assert np.float32(values["smooth_period"]) == np.float32(frame["smooth_period"].iloc[-1])
    stream_library = os.path.realpath(sys.modules["cycleperiod.stream"].library_path)
    assert stream_library.startswith(root + os.sep), f"{stream_library} is not under {root}"
print(f"module from {os.path.dirname(cycleperiod.__file__)}, library {cycleperiod.library_path}: same values")
