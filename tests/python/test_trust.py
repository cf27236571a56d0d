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


def test_a_period_at_the_bound_is_never_trusted():
    # A clean 60-bar cycle holds the smoothed period at 50, "50 or longer":
    # not trusted at any threshold, however steady.
    bars = np.arange(600)
    median = 100 * (1 + 0.03 * np.sin(2 * np.pi * bars / 60))
    ranges = 1.5 * (0.5 + np.random.default_rng(1).uniform(0.2, 0.8, bars.size))
    high, low = (median + ranges / 2).astype(np.float32), (median - ranges / 2).astype(np.float32)
    period = cycleperiod.cycle_period(high, low)
    trusted = cycleperiod.cycle_period(high, low, "trusted", trust_below=-100)
    assert np.sum(period > 49.5) > 300
    assert np.nansum(trusted[period > 49.5]) == 0
    assert np.nansum(trusted) == 0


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


def _frame():
    pd = pytest.importorskip("pandas")
    parts = []
    for symbol, (kind, parameter, amplitude, seed, high, low) in zip("ABC", SERIES[::7]):
        n = min(len(high), 1500)
        parts.append(pd.DataFrame({"symbol": symbol, "high": high[:n], "low": low[:n]}))
    return pd.concat(parts, ignore_index=True)


def test_measure_gives_the_trusted_series_of_each_symbol():
    frame = _frame()
    for outputs in (["trusted"], ["smooth_period", "trusted"], ["snr", "phase", "trusted", "in_phase"]):
        for below in (cycleperiod.TRUST_BELOW_DB, 6.5):
            result = cycleperiod.measure(frame, outputs, by="symbol", jobs=3, trust_below=below)
            assert list(result.columns) == outputs
            for symbol, rows in frame.groupby("symbol"):
                expected = cycleperiod.cycle_period(rows["high"].to_numpy(), rows["low"].to_numpy(), "trusted",
                                                    trust_below=below)
                assert same(result.loc[rows.index, "trusted"], expected), (outputs, below, symbol)
    with pytest.raises(ValueError, match="trust_below"):
        cycleperiod.measure(frame, "trusted", by="symbol", trust_below=float("inf"))


def test_measure_gives_a_revised_bars_trusted_value_as_a_stream_does():
    pd = pytest.importorskip("pandas")
    kind, parameter, amplitude, seed, high, low = SERIES[1]
    n = 600
    times = pd.date_range("2020-01-01", periods=n, freq="D").repeat(2)
    # Each bar twice: first with a wider range, then its own.
    h = np.repeat(high[:n], 2)
    l = np.repeat(low[:n], 2)
    h[::2] *= 1.01
    frame = pd.DataFrame({"high": h, "low": l}, index=times)
    result = cycleperiod.measure(frame, ["smooth_period", "trusted"])
    stream, expected = Stream(trusted=True), []
    for k in range(n):
        expected.append(stream.push(h[2 * k], l[2 * k])["trusted"])
        expected.append(stream.revise(h[2 * k + 1], l[2 * k + 1])["trusted"])
    assert same(result["trusted"], expected)
    assert 0 < np.nansum(expected) < n * 2


def test_dask_measure_gives_the_same_trusted_series():
    dd = pytest.importorskip("dask.dataframe")
    from cycleperiod.dask import measure as dask_measure

    frame = _frame()
    expected = cycleperiod.measure(frame, ["smooth_period", "trusted"], by="symbol", trust_below=9.0)
    lazy = dask_measure(dd.from_pandas(frame, npartitions=3), "symbol", ["smooth_period", "trusted"],
                        trust_below=9.0)
    assert same(lazy.compute(scheduler="synchronous")["trusted"], expected["trusted"])


def test_a_version_1_image_loads_and_continues():
    path = os.path.join(os.path.dirname(__file__), "..", "stream", "fixed-history-v1.image")
    with open(path, "rb") as f:
        image = f.read()
    assert len(image) == 836
    stream = Stream.load(image, trusted=True)
    assert len(stream) == 300
    current = Stream.load(stream.save(), trusted=True)
    assert current.save()[4] == 2 and len(current.save()) == 1360
    for k in range(60):
        a, b = stream.push(101.0 + k % 5, 99.0), current.push(101.0 + k % 5, 99.0)
        assert a == b and set(a) == set(cycleperiod.OUTPUTS) | {"trusted"}


def test_a_stream_without_trust_gives_the_same_values_and_images_of_both_kinds_continue():
    kind, parameter, amplitude, seed, high, low = SERIES[0]
    high, low = np.asarray(high[:600], dtype=np.float32), np.asarray(low[:600], dtype=np.float32)
    without, with_ = Stream(), Stream(trusted=True)
    for stream in (without, with_):
        stream.push_many(high[:250], low[:250])
        stream.revise(float(high[249]) * 1.01, float(low[249]))
    a, b = without.save(), with_.save()
    # The images differ only in the trust fields: zeros and the flag 4 without it.
    assert a[:832] == b[:832] and len(a) == len(b) == 1360
    assert a[832:1356] == bytes(8) + bytes([4, 0, 0, 0]) + bytes(512)
    loaded_without, loaded_with = Stream.load(a), Stream.load(b, trusted=True)
    switched_on = Stream.load(a, trusted=True)  # the rule starts now, with an empty history
    expected = cycleperiod.cycle_period(np.concatenate([high[:249], [np.float32(high[249] * 1.01)], high[250:]]),
                                        low, "trusted")
    for k in range(250, 600):
        values = [s.push(float(high[k]), float(low[k]))
                  for s in (without, with_, loaded_without, loaded_with, switched_on)]
        ten = [{name: v[name] for name in cycleperiod.OUTPUTS} for v in values]
        assert all(same(list(t.values()), list(ten[0].values())) for t in ten)
        assert "trusted" not in values[0] and "trusted" not in values[2]
        assert same(values[1]["trusted"], expected[k]) and same(values[3]["trusted"], expected[k])
        assert values[4]["trusted"] in (0.0, 1.0)
    assert pickle.loads(pickle.dumps(without)).save() == without.save()
    assert switched_on.save()[840] < 4 and without.save()[840] == 4
