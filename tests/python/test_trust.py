"""The trusted series: the same from the batch call, a stream (pushes,
blocks, revisions, pickles) and the command-line tool, over the trust
benchmark's series."""

import csv
import io
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import cycleperiod
from cycleperiod import Stream

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import trust_benchmark  # noqa: E402

SERIES = trust_benchmark.series_of([trust_benchmark.REPORT_SEEDS[0]])
HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "include", "cycleperiod_stream.h")


def same(a, b):
    return np.array_equal(np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64), equal_nan=True)


def test_the_default_threshold_is_the_headers():
    with open(HEADER) as header:
        line = next(l for l in header if l.startswith("#define CYCLEPERIOD_TRUST_BELOW_DB"))
    assert float(line.split()[2]) == cycleperiod.TRUST_BELOW_DB


def test_the_batch_and_a_stream_agree_over_the_benchmark():
    rng = np.random.default_rng(5)
    for kind, parameter, amplitude, seed, high, low in SERIES[::3]:
        trusted = cycleperiod.cycle_period(high, low, "trusted")
        assert same(trusted, cycleperiod.cycle_periods(high, low, trusted=True)["trusted"])
        assert np.isnan(trusted[:cycleperiod.WARM_UP_BARS]).all()
        assert set(np.unique(trusted[cycleperiod.WARM_UP_BARS:])) <= {0.0, 1.0}
        stream, given, at = Stream(trusted=True), [], 0
        while at < len(high):
            what = rng.integers(4)
            if what == 0:
                given.append(stream.push(high[at], low[at])["trusted"])
                at += 1
            elif what == 1:
                end = min(len(high), at + int(rng.integers(1, 400)))
                given.extend(stream.push_many(high[at:end], low[at:end])["trusted"])
                at = end
            elif what == 2 and at > 0:
                stream.revise(high[at - 1] * 2, low[at - 1])
                given[-1] = stream.revise(high[at - 1], low[at - 1])["trusted"]
            else:
                stream = pickle.loads(pickle.dumps(stream))
        assert same(given, trusted), (kind, parameter, amplitude)


def test_the_threshold_is_an_argument():
    kind, parameter, amplitude, seed, high, low = SERIES[1]
    lower = cycleperiod.cycle_period(high, low, "trusted", trust_below=-50)
    higher = cycleperiod.cycle_period(high, low, "trusted", trust_below=50)
    assert np.nansum(lower) > np.nansum(higher) == 0
    stream = Stream(trusted=True, trust_below=-50)
    assert same(stream.push_many(high, low)["trusted"], lower)
    assert "trusted" not in Stream().push(1.0, 0.5)
    for bad, kind in ((float("nan"), ValueError), ("12", TypeError), (True, TypeError)):
        with pytest.raises(kind, match="trust_below"):
            cycleperiod.cycle_period(high, low, "trusted", trust_below=bad)
    assert "trusted" not in cycleperiod.OUTPUTS
    assert list(cycleperiod.cycle_periods(high, low)) == list(cycleperiod.OUTPUTS)


@pytest.mark.skipif("CYCLEPERIOD_CLI" not in os.environ, reason="needs the command-line tool")
def test_the_tool_gives_the_same_trusted_series(tmp_path):
    trust_benchmark.write_series(str(tmp_path))
    files = sorted(os.listdir(tmp_path))
    assert len(files) == len(SERIES)
    for name in files:
        path = os.path.join(tmp_path, name)
        for below in ("12", "8.5"):
            run = subprocess.run([os.environ["CYCLEPERIOD_CLI"], path, "--output", "smooth-period,trusted",
                                  "--trust-below", below], capture_output=True, text=True, check=True)
            rows = list(csv.DictReader(io.StringIO(run.stdout)))
            tool = np.array([float(r["trusted"]) if r["trusted"] else np.nan for r in rows])
            with open(path) as f:
                table = list(csv.DictReader(f))
            high = np.array([float(r["high"]) for r in table], dtype=np.float32)
            low = np.array([float(r["low"]) for r in table], dtype=np.float32)
            assert same(tool, cycleperiod.cycle_period(high, low, "trusted", trust_below=float(below))), name
