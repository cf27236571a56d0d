"""The Python module against the library as the command-line host shows it."""

import csv
import os
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pandas as pd
import pytest

import cycleperiod

SAMPLE = os.environ["CYCLEPERIOD_SAMPLE"]
CLI = os.environ["CYCLEPERIOD_CLI"]


@pytest.fixture(scope="module")
def sample():
    return pd.read_csv(SAMPLE, index_col="date", parse_dates=True)


@pytest.fixture(scope="module")
def host_output():
    """All ten series of the sample as the C host computes them."""
    text = subprocess.run([CLI, "--all", SAMPLE], check=True, capture_output=True, text=True).stdout
    rows = list(csv.DictReader(text.splitlines()))
    return {name: np.array([float(row[name.replace("_", "-")] or "nan") for row in rows])
            for name in cycleperiod.OUTPUTS}


def test_every_output_equals_the_library(sample, host_output):
    frame = cycleperiod.cycle_periods(sample["high"], sample["low"])
    assert list(frame.columns) == list(cycleperiod.OUTPUTS)
    for name in cycleperiod.OUTPUTS:
        ours = frame[name].to_numpy()
        # The host prints each single-precision value exactly.
        np.testing.assert_array_equal(ours.astype(np.float32), host_output[name].astype(np.float32), err_msg=name)


def test_warm_up_bars_are_nan_and_the_rest_numbers(sample):
    period = cycleperiod.cycle_period(sample["high"].to_numpy(), sample["low"].to_numpy())
    assert isinstance(period, np.ndarray) and period.dtype == np.float64
    assert np.isnan(period[: cycleperiod.WARM_UP_BARS]).all()
    assert not np.isnan(period[cycleperiod.WARM_UP_BARS:]).any()
    assert ((period[7:] >= 0) & (period[7:] <= 50)).all()


def test_a_computed_value_equal_to_the_mark_is_kept():
    # Bar 10's in-phase component is -(M[8] - M[1]) * 0.635 * 1.25 here,
    # which narrows to 3.4e38, the bits of the no-value mark.
    high = np.full(12, 100, dtype=np.float32)
    high[1], high[8] = np.float32(3.0e38), np.float32(-1.2834645e38)
    in_phase = cycleperiod.cycle_period(high, high, "in_phase")
    assert np.isnan(in_phase[: cycleperiod.WARM_UP_BARS]).all()
    assert in_phase[10] == np.float32(3.4e38)
    assert not np.isnan(in_phase[cycleperiod.WARM_UP_BARS:]).any()


@pytest.mark.parametrize("call", ["cycleperiod.cycle_period(high, low)",
                                  "cycleperiod.measure(None, high=high, low=low, jobs=1)"])
def test_work_memory_that_cannot_be_obtained_raises_memory_error(call):
    # A process whose address space holds the prices and the result but
    # not the work memory (88 bytes a bar): the library leaves the result
    # untouched, and the module must not return it.
    script = textwrap.dedent(f"""
        import resource
        import numpy as np
        import cycleperiod
        bars = 20_000_000
        high = np.full(bars, 101, dtype=np.float32)
        low = np.full(bars, 100, dtype=np.float32)
        with open("/proc/self/statm") as statm:
            size = int(statm.read().split()[0]) * resource.getpagesize()
        room = size + 600 * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (room, room))
        try:
            {call}
            print("returned")
        except MemoryError as error:
            print("MemoryError:", error)
        print(cycleperiod.cycle_period(high[:100], low[:100])[99])
        """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    lines = run.stdout.splitlines()
    assert lines[0] == ("MemoryError: the cycleperiod library could not obtain its work memory "
                        "for 20000000 bars (88 bytes a bar)")
    assert float(lines[1]) == 0.0  # flat ranges, flat medians: the next call runs as usual


def test_pandas_index_is_kept(sample):
    series = cycleperiod.cycle_period(sample["high"], sample["low"], output="snr")
    assert isinstance(series, pd.Series) and series.name == "snr"
    assert series.index.equals(sample.index)
    assert cycleperiod.cycle_periods(sample["high"], sample["low"]).index.equals(sample.index)


def test_plain_sequences_and_dict_without_pandas(monkeypatch):
    high, low = [10.0 + l for l in range(8)], [8.0 + l for l in range(8)]
    assert cycleperiod.cycle_period(high, low, "quadrature")[7] == np.float32(-2.366)
    monkeypatch.setitem(__import__("sys").modules, "pandas", None)
    columns = cycleperiod.cycle_periods(high, low)
    assert isinstance(columns, dict) and set(columns) == set(cycleperiod.OUTPUTS)


@pytest.mark.parametrize(
    "high, low, output, error, message",
    [
        ([1, 2, 3], [1, 2], "smooth_period", ValueError, "differ in length"),
        ([1, 2], [1, 2], "period", ValueError, "unknown output 'period'"),
        (["a", "b"], [1, 2], "smooth_period", TypeError, "prices must be numbers"),
        ([[1, 2]], [[1, 2]], "smooth_period", ValueError, "one-dimensional"),
    ],
)
def test_errors(high, low, output, error, message):
    with pytest.raises(error, match=message):
        cycleperiod.cycle_period(high, low, output)


def test_too_many_bars_is_refused_before_any_call():
    huge = np.lib.stride_tricks.as_strided(np.zeros(1, dtype=np.float32), shape=(2**31,), strides=(0,))
    with pytest.raises(ValueError, match="at most 2147483647 bars"):
        cycleperiod.cycle_period(huge, huge)


def test_threads_compute_in_parallel(sample):
    expected = cycleperiod.cycle_period(sample["high"].to_numpy(), sample["low"].to_numpy())
    results = [None] * 8

    def run(k):
        results[k] = cycleperiod.cycle_period(sample["high"].to_numpy(), sample["low"].to_numpy())

    threads = [threading.Thread(target=run, args=(k,)) for k in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result in results:
        np.testing.assert_array_equal(result, expected)


def _direct(high, low, selector):
    """CyclePeriod itself, with its own work memory."""
    from cycleperiod._batch import cycle_period_at

    result = np.empty(high.shape[0], dtype=np.float32)
    cycle_period_at(high.ctypes.data, low.ctypes.data, selector, high.shape[0], result.ctypes.data)
    return result


def test_the_kept_work_buffer_gives_cycle_periods_bits():
    # One thread's buffer through series of every length, outputs and a NaN:
    # nothing a call leaves in it changes the next.
    from cycleperiod import _batch

    rng = np.random.default_rng(5)
    for bars in (3000, 7, 600, 513, 2999):
        high = (100 + rng.standard_normal(bars).cumsum()).astype(np.float32)
        low = high - np.float32(1.5)
        high[bars // 2] = np.nan
        for name, selector in cycleperiod.OUTPUTS.items():
            ours = cycleperiod.cycle_period(high, low, name, missing="keep").astype(np.float32)
            theirs = _direct(high, low, selector)
            np.testing.assert_array_equal(ours[7:].view(np.uint32), theirs[7:].view(np.uint32), err_msg=name)
    assert _batch._work.buffer.nbytes >= 3000 * 88


def test_each_thread_keeps_a_buffer_and_long_series_get_one_of_their_own(monkeypatch):
    from cycleperiod import _batch

    high = np.linspace(100, 120, 2000, dtype=np.float32)
    low = high - np.float32(1)
    cycleperiod.cycle_period(high, low)
    kept = _batch._work.buffer
    cycleperiod.cycle_period(high[:1000], low[:1000])
    assert _batch._work.buffer is kept
    other = []
    thread = threading.Thread(target=lambda: (cycleperiod.cycle_period(high, low), other.append(_batch._work.buffer)))
    thread.start()
    thread.join()
    assert other[0] is not kept and other[0].nbytes >= 2000 * 88
    # Past the size a thread keeps, a call has a buffer for itself alone.
    monkeypatch.setattr(_batch, "KEEP_WORK_BYTES", kept.nbytes)
    longer = np.linspace(100, 120, kept.nbytes // 88 + 100, dtype=np.float32)
    expected = _direct(longer, longer - np.float32(1), 1)
    np.testing.assert_array_equal(cycleperiod.cycle_period(longer, longer - np.float32(1))[7:], expected[7:])
    assert _batch._work.buffer is kept


def test_without_the_stream_library_the_batch_library_gives_the_same_values(sample):
    # The stream library missing: CyclePeriod, with its own work memory.
    script = textwrap.dedent(f"""
        import numpy as np, pandas as pd, cycleperiod
        sample = pd.read_csv({SAMPLE!r}, index_col="date", parse_dates=True)
        frame = cycleperiod.cycle_periods(sample["high"], sample["low"])
        print(frame.to_numpy().astype(np.float32).tobytes().hex())
        print(cycleperiod.measure(sample, ["snr", "phase"]).to_numpy().astype(np.float32).tobytes().hex())
        """)
    environment = dict(os.environ, CYCLEPERIOD_STREAM_LIBRARY=os.path.join(os.sep, "nonexistent", "lib.so"))
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True,
                         env=environment)
    frame = cycleperiod.cycle_periods(sample["high"], sample["low"])
    measured = cycleperiod.measure(sample, ["snr", "phase"])
    assert run.stdout.split() == [frame.to_numpy().astype(np.float32).tobytes().hex(),
                                  measured.to_numpy().astype(np.float32).tobytes().hex()]


def test_two_series_are_paired_by_label_never_by_position(sample):
    high, low = sample["high"].iloc[:100], sample["low"].iloc[:100]
    for call in (cycleperiod.cycle_period, cycleperiod.cycle_periods):
        with pytest.raises(ValueError, match="low's index differs from high's"):
            call(high, low.iloc[::-1])
    # A plain array has no labels: it pairs by position.
    np.testing.assert_array_equal(cycleperiod.cycle_period(high, low.to_numpy()), cycleperiod.cycle_period(high, low))


def with_missing(mark, rows=(40,)):
    """The sample's first 300 bars with `mark` as the low price of `rows`."""
    frame = pd.read_csv(SAMPLE).iloc[:300]
    low = frame["low"].astype(object).to_numpy()
    low[list(rows)] = mark
    return frame["high"].to_numpy(), low


MISSING_MARKS = {"nan": np.nan, "inf": np.inf, "-inf": -np.inf, "None": None, "pd.NA": pd.NA,
                 "beyond single precision": 1e39}


@pytest.mark.parametrize("mark", MISSING_MARKS.values(), ids=MISSING_MARKS.keys())
def test_a_missing_or_infinite_price_raises_unless_told_what_to_do(mark):
    high, low = with_missing(mark, [40, 41])
    for call in (cycleperiod.cycle_period, cycleperiod.cycle_periods):
        with pytest.raises(ValueError, match=r'^low is \S+ at row 40: pass missing="skip" .* or missing="keep"'):
            call(high, low)


@pytest.mark.parametrize("mark", MISSING_MARKS.values(), ids=MISSING_MARKS.keys())
def test_skip_measures_the_other_bars_as_if_alone(mark):
    rows = [3, 40, 41, 299]
    high, low = with_missing(mark, rows)
    kept = np.setdiff1d(np.arange(300), rows)
    alone = cycleperiod.cycle_periods(high[kept], low[kept].astype(float))
    every = cycleperiod.cycle_periods(pd.Series(high), pd.Series(low), missing="skip")
    assert every.iloc[rows].isna().all().all()
    for name in cycleperiod.OUTPUTS:
        np.testing.assert_array_equal(every[name].to_numpy()[kept], alone[name].to_numpy(), err_msg=name)
    np.testing.assert_array_equal(cycleperiod.cycle_period(high, low, "snr", missing="skip"), every["snr"])


def test_keep_takes_prices_as_the_stream_does():
    high, low = with_missing(np.nan, [40])
    batch = cycleperiod.cycle_periods(high, low, missing="keep")
    stream = cycleperiod.Stream(missing="keep")
    rows = pd.DataFrame([stream.push(h, l) for h, l in zip(high, low)])
    np.testing.assert_array_equal(rows.to_numpy().astype(np.float32).view(np.uint32),
                                  batch.to_numpy().astype(np.float32).view(np.uint32))
    with pytest.raises(ValueError, match="missing must be one of 'raise', 'skip', 'keep', not 'drop'"):
        cycleperiod.cycle_period(high, low, missing="drop")
    with pytest.raises(TypeError):
        cycleperiod.cycle_period(high, low, "snr", "skip")  # missing= is keyword-only


def test_prices_below_single_precision_round_as_numpy_rounds():
    high = np.array([10.0 + (k % 5) for k in range(40)])
    low = high - 2.0
    tiny = low.copy()
    tiny[[9, 20]] = [1e-50, -1e-50]   # to zero
    tiny[30] = 1e-40                  # to a subnormal
    expected = low.astype(np.float32)
    expected[[9, 20, 30]] = np.array([1e-50, -1e-50, 1e-40]).astype(np.float32)
    np.testing.assert_array_equal(cycleperiod.cycle_period(high, tiny, "in_phase"),
                                  cycleperiod.cycle_period(high, expected, "in_phase"))


def test_outputs_are_named_as_the_host_names_them_too():
    high, low = [10.0 + k for k in range(8)], [8.0 + k for k in range(8)]
    for spelling in ("quadrature", "QUADRATURE", "Quadrature"):
        assert cycleperiod.cycle_period(high, low, spelling)[7] == np.float32(-2.366)
    series = cycleperiod.cycle_period(pd.Series(high), pd.Series(low), "Smooth-Period")
    assert series.name == "smooth_period"
    assert cycleperiod.cycle_period(high, low, "abs-phase-ratio")[7] == cycleperiod.cycle_period(
        high, low, "abs_phase_ratio")[7]


ACCEPTED_PRICES = {
    "float32": lambda v: np.asarray(v, dtype=np.float32),
    "int64": lambda v: np.asarray(v, dtype=np.int64),
    "list of ints and floats": lambda v: [int(x) if k % 2 else float(x) for k, x in enumerate(v)],
    "Float64": lambda v: pd.Series(v, dtype="Float64"),
    "Int64": lambda v: pd.Series(v, dtype="Int64"),
    "object of numbers": lambda v: pd.Series([np.float32(x) if k % 2 else int(x) for k, x in enumerate(v)],
                                             dtype=object),
}


@pytest.mark.parametrize("make", ACCEPTED_PRICES.values(), ids=ACCEPTED_PRICES.keys())
def test_numbers_of_any_kind_are_prices(make):
    high = np.array([100 + (k * 7) % 11 for k in range(60)], dtype=np.float64)
    low = high - 3
    expected = cycleperiod.cycle_periods(high, low)
    got = cycleperiod.cycle_periods(make(high), make(low))
    np.testing.assert_array_equal(got.to_numpy(), expected.to_numpy())


REFUSED_PRICES = {
    "bool": np.array([True, False] * 4),
    "boolean": pd.array([True, False] * 4, dtype="boolean"),
    "strings": np.array(["1"] * 8),
    "object with a string": pd.Series([1.0] * 7 + ["1"], dtype=object),
    "object with a bool": pd.Series([1.0] * 7 + [True], dtype=object),
    "dates": pd.date_range("2024-01-01", periods=8),
}


@pytest.mark.parametrize("prices", REFUSED_PRICES.values(), ids=REFUSED_PRICES.keys())
def test_booleans_strings_and_dates_are_not_prices(prices):
    with pytest.raises(TypeError, match="^high: prices must be numbers"):
        cycleperiod.cycle_period(prices, [1.0] * 8)
