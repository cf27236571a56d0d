"""cycleperiod.measure against one plain call per symbol, bit for bit."""

import io
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import cycleperiod

SAMPLE = os.environ["CYCLEPERIOD_SAMPLE"]
ALL = list(cycleperiod.OUTPUTS)


def sample():
    return pd.read_csv(SAMPLE, index_col="date", parse_dates=True)


def long_table(seed=7):
    """Three symbols of different lengths (one shorter than the warm-up),
    interleaved at random while each keeps its own bar order."""
    bars = sample()
    parts = {
        "GOOG": bars,
        "HALF": (bars.iloc[:600][["high", "low"]] * 0.5).assign(open=1.0),
        "TINY": bars.iloc[:5],
    }
    table = pd.concat([p.assign(symbol=s) for s, p in parts.items()])[["symbol", "high", "low"]]
    owner = table["symbol"].to_numpy().copy()
    np.random.default_rng(seed).shuffle(owner)
    # The k-th row taken for a symbol is its k-th bar.
    order = np.empty(len(owner), dtype=np.int64)
    start = dict(zip(parts, np.cumsum([0] + [len(p) for p in parts.values()])))
    for row, s in enumerate(owner):
        order[row], start[s] = start[s], start[s] + 1
    return table.iloc[order], parts


def assert_bits(actual, expected, message=""):
    np.testing.assert_array_equal(np.asarray(actual).view(np.int64), np.asarray(expected).view(np.int64), message)


def test_each_symbol_equals_its_own_call_for_every_output_and_job_count():
    table, parts = long_table()
    results = [cycleperiod.measure(table, ALL, by="symbol", jobs=jobs) for jobs in (1, 2, 3, None)]
    for result in results:
        assert list(result.columns) == ALL and result.index.equals(table.index)
        assert_bits(result.to_numpy(), results[0].to_numpy())
    for symbol, bars in parts.items():
        rows = (table["symbol"] == symbol).to_numpy()
        expected = cycleperiod.cycle_periods(bars["high"].to_numpy(), bars["low"].to_numpy())
        for name in ALL:
            assert_bits(results[0][name].to_numpy()[rows], expected[name].to_numpy(), f"{symbol} {name}")


def small_revised_table():
    """Three symbols of 14 bars interleaved, one bar given twice (the second
    row revises it), one price missing."""
    bars = sample().iloc[:14][["high", "low"]]
    table = pd.concat([(bars * k).assign(symbol=s) for k, s in ((1, "A"), (2, "B"), (3, "C"))])
    again = table.iloc[[20]]
    table = pd.concat([table, again.assign(high=again["high"] + 0.5)]).sort_index(kind="stable")
    table.iloc[9, 0] = np.nan
    return table


def test_threads_split_the_rows_anywhere(monkeypatch):
    # Spans of one row each, so that every bulk step (the group order, the
    # time checks, the gathering and placing of values) is cut between a
    # group's rows, a bar and its revision, a row and the time before it.
    table = small_revised_table()
    expected = cycleperiod.measure(table, ALL, by="symbol", missing="skip", jobs=1)
    monkeypatch.setattr(cycleperiod._measure, "_SPAN", 1)
    for jobs in (2, 8):
        assert_bits(cycleperiod.measure(table, ALL, by="symbol", missing="skip", jobs=jobs), expected)
    symbols = table["symbol"].to_numpy()
    for row in range(1, len(table)):
        before = np.flatnonzero(symbols[:row] == symbols[row])
        if before.size == 0 or table.index[before[-1]] == table.index[row]:
            continue
        swapped = np.arange(len(table))
        swapped[[before[-1], row]] = [row, before[-1]]
        with pytest.raises(ValueError, match=rf"time goes backwards at row {row} "):
            cycleperiod.measure(table.iloc[swapped], by="symbol", missing="skip", jobs=8)


@pytest.mark.parametrize("count", [1, 2, 3, len(ALL)])
@pytest.mark.parametrize("stream", [True, False])
def test_each_output_count_on_either_pass_equals_the_plain_calls(monkeypatch, count, stream):
    # Three outputs or more take one stream pass per group when the stream
    # library loads, and a batch call per output otherwise.
    table, parts = long_table()
    revised = small_revised_table()
    every = cycleperiod.measure(revised, ALL, by="symbol", missing="skip")
    if not stream:
        monkeypatch.setattr(cycleperiod._measure, "_stream_pass", lambda: None)
    names = ALL[-count:]
    result = cycleperiod.measure(table, names, by="symbol", jobs=2)
    for symbol, bars in parts.items():
        rows = (table["symbol"] == symbol).to_numpy()
        expected = cycleperiod.cycle_periods(bars["high"].to_numpy(), bars["low"].to_numpy())
        for name in names:
            assert_bits(result[name].to_numpy()[rows], expected[name].to_numpy(), f"{symbol} {name}")
    assert_bits(cycleperiod.measure(revised, names, by="symbol", missing="skip", jobs=2), every[names])


def test_keys_of_text_numbered_as_pandas_numbers_them(monkeypatch):
    # Equal texts as distinct objects, objects that compare equal across
    # types, and missing keys of every kind.
    monkeypatch.setattr(cycleperiod._measure, "_SPAN", 4)
    texts = np.array(["".join(chars) for chars in ["ab", "ba", "ab", "c"] * 6], dtype=object)
    assert len({id(t) for t in texts}) > 4
    columns = [
        texts,
        np.array([1, 1.0, True, "1", 2, "x"] * 4, dtype=object),
        np.array(["a", None, "b", np.nan, "a", pd.NA, float("nan"), "b"] * 3, dtype=object),
        np.array([("a", 1), ("a", 1), ("b", 2)] * 8 + [None], dtype=object),
    ]
    for keys in columns:
        assert_bits(cycleperiod._measure._factorize(pd.Series(keys)), pd.factorize(keys, sort=False)[0])
    frame = pd.DataFrame({"high": np.arange(24.0) + 2, "low": np.arange(24.0), "key": columns[2]})
    with pytest.raises(ValueError, match=r"group key is missing at row 1 "):
        cycleperiod.measure(frame, by="key")


def test_without_groups_it_is_the_plain_call_and_keeps_the_index():
    bars = sample().rename(columns={"high": "High", "low": "LOW"})
    result = cycleperiod.measure(bars, ["snr", "phase", "snr"])
    assert list(result.columns) == ["snr", "phase"] and result.index.equals(bars.index)
    for name in ("snr", "phase"):
        assert_bits(result[name], cycleperiod.cycle_period(bars["High"], bars["LOW"], name))


def test_group_keys_as_a_list_of_columns_or_an_array():
    table, _ = long_table()
    table = table.assign(venue=np.where(np.arange(len(table)) % 2 == 0, "X", "Y"))
    by_list = cycleperiod.measure(table, by=["symbol", "venue"], jobs=2)
    by_array = cycleperiod.measure(table, by=(table["symbol"] + table["venue"]).to_numpy(), jobs=2)
    assert_bits(by_list, by_array)
    rows = ((table["symbol"] == "GOOG") & (table["venue"] == "Y")).to_numpy()
    expected = cycleperiod.cycle_period(table["high"][rows].to_numpy(), table["low"][rows].to_numpy())
    assert_bits(by_list["smooth_period"].to_numpy()[rows], expected)


def masked(values, rows):
    return np.ma.masked_array(values, mask=np.isin(np.arange(len(values)), rows))


def nullable(dtype):
    def make(values, rows):
        column = pd.Series(values, dtype=dtype)
        column[rows] = pd.NA
        return column.array
    return make


def with_value(value):
    def make(values, rows):
        values = values.astype(np.float64)
        values[rows] = value
        return values
    return make


MISSING_MARKS = {
    "nan": with_value(np.nan),
    "inf": with_value(np.inf),
    "-inf": with_value(-np.inf),
    "beyond single precision": with_value(1e39),
    "pd.NA in Float64": nullable("Float64"),
    "pd.NA in Int64": nullable("Int64"),
    "masked": masked,
}


@pytest.mark.parametrize("mark", MISSING_MARKS)
@pytest.mark.parametrize("side", ["high", "low"])
def test_skipped_rows_are_left_out_and_nan(mark, side):
    bars = sample().iloc[:300]
    rows = [0, 3, 4, 100, 101, 299]
    prices = {side: bars[side].round().astype(np.int64).to_numpy() for side in ("high", "low")}
    prices[side] = MISSING_MARKS[mark](prices[side], rows)
    result = cycleperiod.measure(None, ALL, high=prices["high"], low=prices["low"], missing="skip")
    kept = np.setdiff1d(np.arange(300), rows)
    expected = cycleperiod.cycle_periods(bars["high"].round().to_numpy()[kept], bars["low"].round().to_numpy()[kept])
    assert result.iloc[rows].isna().all().all()
    for name in ALL:
        assert_bits(result[name].to_numpy()[kept], expected[name].to_numpy(), name)


@pytest.mark.parametrize("mark", MISSING_MARKS)
def test_raise_names_the_first_missing_row(mark):
    table, _ = long_table()
    low = MISSING_MARKS[mark](table["low"].round().to_numpy(), [40, 41])
    with pytest.raises(ValueError, match=r"^low is .* at row 40 \(index Timestamp.*\), group '\w+': pass missing=\"skip\""):
        cycleperiod.measure(table, by="symbol", low=low)


def test_nullable_columns_without_missing_values_round_as_plain_ones():
    # 2**24 + 1 is not a single-precision number: one rounding, as for a plain array.
    high = np.array([2**24 + 1 + 3 * k for k in range(40)], dtype=np.int64)
    low = high - 7
    frame = pd.DataFrame({"high": pd.array(high, dtype="Int64"), "low": pd.array(low.astype(float), dtype="Float64")})
    assert_bits(cycleperiod.measure(frame, "in_phase")["in_phase"], cycleperiod.cycle_period(high, low, "in_phase"))


def test_empty_tables_and_groups_with_every_row_skipped():
    assert cycleperiod.measure(pd.DataFrame({"high": [], "low": []}), ALL).shape == (0, len(ALL))
    frame = pd.DataFrame({"s": ["a", "b"] * 8, "high": [np.nan, 3.0] * 8, "low": [1.0, 2.0] * 8})
    result = cycleperiod.measure(frame, "phase", by="s", missing="skip")
    assert result["phase"].iloc[::2].isna().all() and result["phase"].iloc[15] == np.float32(
        cycleperiod.cycle_period([3.0] * 8, [2.0] * 8, "phase")[7])


def test_series_are_paired_by_label_never_by_position():
    bars = sample().iloc[:50]
    high, low = bars["high"], bars["low"]
    by_series = cycleperiod.measure(None, high=high, low=low)
    assert by_series.index.equals(bars.index)
    assert_bits(by_series["smooth_period"], cycleperiod.cycle_period(high, low))
    with pytest.raises(ValueError, match="low's index differs from high's"):
        cycleperiod.measure(None, high=high, low=low.iloc[::-1])
    with pytest.raises(ValueError, match="high's index differs from the frame's"):
        cycleperiod.measure(bars, high=high.reset_index(drop=True))


def rows():
    yield {"high": 2.0, "low": 1.0}


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (dict(frame=rows()), TypeError, "frame is a generator or iterator"),
        (dict(high=(x for x in [1.0])), TypeError, "high is a generator or iterator"),
        (dict(by=iter(["a"] * 8)), TypeError, "by is a generator or iterator"),
        (dict(frame=None, high=iter([1.0]), low=[1.0]), TypeError, r"high is a generator .* e.g. list\(high\)"),
        (dict(frame=[[1, 2]]), TypeError, "expected a pandas DataFrame, got list"),
        (dict(outputs="period"), ValueError, "unknown output 'period'"),
        (dict(outputs=[]), ValueError, "outputs is empty"),
        (dict(missing="drop"), ValueError, "missing must be one of 'raise', 'skip'"),
        (dict(jobs=0), ValueError, "jobs must be a positive whole number"),
        (dict(by="ticker"), KeyError, "by: no column named 'ticker'"),
        (dict(high="bid"), KeyError, "high: no column named 'bid'"),
        (dict(frame=pd.DataFrame({"High": [1.0], "high": [1.0], "low": [1.0]})), KeyError, r"2 columns \(High, high\)"),
        (dict(frame=pd.DataFrame({"close": [1.0]})), KeyError, "no column named 'high' in any case"),
        (dict(frame=pd.DataFrame({"high": ["1"], "low": ["1"]})), TypeError, "prices must be numbers"),
        (dict(by=[None] + ["a"] * 7), ValueError, r"group key is missing at row 0"),
    ],
)
def test_errors(arguments, error, message):
    frame = pd.DataFrame({"high": np.arange(8.0) + 2, "low": np.arange(8.0)})
    arguments = {"frame": frame, **arguments}
    with pytest.raises(error, match=message):
        cycleperiod.measure(arguments.pop("frame"), **arguments)


def test_the_plain_calls_refuse_generators_too():
    with pytest.raises(TypeError, match="low is a generator or iterator"):
        cycleperiod.cycle_periods([1.0, 2.0], (x for x in [1.0, 2.0]))


def test_the_module_imports_without_pandas():
    script = "import sys; sys.modules['pandas'] = None; import cycleperiod; " \
             "print(cycleperiod.cycle_period([10.0 + k for k in range(8)], [8.0 + k for k in range(8)], 'quadrature')[7])"
    run = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True)
    assert run.stdout.strip() == str(float(np.float32(-2.366)))


def test_version_is_the_projects():
    host = subprocess.run([os.environ["CYCLEPERIOD_CLI"], "--version"], check=True, capture_output=True, text=True)
    assert cycleperiod.__version__ in host.stdout.split()


def host_values(path, *arguments):
    """The host's values for each row of the file, by output name."""
    text = subprocess.run([os.environ["CYCLEPERIOD_CLI"], "--all", str(path), *arguments], check=True,
                          capture_output=True, text=True).stdout
    frame = pd.read_csv(io.StringIO(text))
    return frame[[name.replace("_", "-") for name in ALL]].set_axis(ALL, axis=1)


def test_a_repeated_time_revises_its_bar_as_the_host_does(tmp_path):
    bars = sample().iloc[:80][["high", "low"]]
    # Bar 20 again with the same prices, bar 30 revised twice, bar 79 (the last) revised once.
    rows = [bars.iloc[[k]] for k in range(80)]
    rows.insert(21, bars.iloc[[20]])
    rows.insert(32, bars.iloc[[30]] + [1.5, -0.5])
    rows.insert(33, bars.iloc[[30]] - [2.0, 1.0])
    rows.append(bars.iloc[[79]] * 1.01)
    table = pd.concat(rows).round(4)
    path = tmp_path / "revised.csv"
    table.to_csv(path, index_label="date")
    expected = host_values(path)
    got = cycleperiod.measure(table, ALL)
    np.testing.assert_array_equal(got.to_numpy().astype(np.float32), expected.to_numpy().astype(np.float32))
    assert got["smooth_period"].iloc[20] == got["smooth_period"].iloc[21]
    # Two symbols interleaved, each with its own revision: the same per symbol.
    both = pd.concat([table.assign(symbol="A"), (table * 2).assign(symbol="B")]).sort_index(kind="stable")
    by_symbol = cycleperiod.measure(both, ALL, by="symbol", jobs=2)
    for symbol, factor in (("A", 1), ("B", 2)):
        assert_bits(by_symbol[both["symbol"].to_numpy() == symbol].to_numpy(),
                    cycleperiod.measure(table * factor, ALL).to_numpy())


def test_time_going_backwards_within_a_group_is_refused():
    table, _ = long_table()
    goog = np.flatnonzero(table["symbol"].to_numpy() == "GOOG")
    swapped = table.iloc[np.r_[0:goog[500], goog[501], goog[500] + 1:goog[501], goog[500], goog[501] + 1:len(table)]]
    with pytest.raises(ValueError, match=r"time goes backwards at row \d+ \(index Timestamp\('2006-08-.*group 'GOOG': "
                                         r".*sort the rows by time"):
        cycleperiod.measure(swapped, by="symbol")
    with pytest.raises(ValueError, match="time goes backwards"):
        cycleperiod.measure(sample().iloc[::-1])
    # Rows of other groups may come in any order between a group's rows; a
    # named time column is checked as the index is, and so is a column found by
    # its name, as the host finds it.
    plain = table.reset_index()
    assert_bits(cycleperiod.measure(plain, by="symbol", time="date"), cycleperiod.measure(table, by="symbol").reset_index(drop=True))
    with pytest.raises(ValueError, match="time goes backwards"):
        cycleperiod.measure(swapped.reset_index(), by="symbol", time="date")
    with pytest.raises(ValueError, match="time goes backwards"):
        cycleperiod.measure(swapped.reset_index(), by="symbol")
    with pytest.raises(ValueError, match="the time is missing at row 3"):
        cycleperiod.measure(sample().iloc[:10].set_axis(pd.DatetimeIndex(["2024-01-01"] * 3 + [None] * 7)))


def test_outputs_in_the_hosts_spelling_give_the_canonical_columns():
    result = cycleperiod.measure(sample(), ["SNR", "smooth-period", "snr"])
    assert list(result.columns) == ["snr", "smooth_period"]


def test_an_object_column_of_numbers_is_measured_as_floats():
    bars = sample().iloc[:100]
    objects = bars.astype({"high": object, "low": object})
    assert_bits(cycleperiod.measure(objects, ALL), cycleperiod.measure(bars, ALL))


def test_price_columns_are_found_by_the_hosts_usual_names():
    """Columns as exports write them, found as the command-line tool finds
    them: the same values as under high and low."""
    bars = sample().iloc[:60]
    expected = cycleperiod.measure(bars)
    for high, low in [("<HIGH>", "<LOW>"), ("M\u00e1ximo", "M\u00ednimo"), ("Hoch", "Tief"), ("Plus haut", "Plus bas")]:
        renamed = bars.rename(columns={"high": high, "low": low})
        pd.testing.assert_frame_equal(cycleperiod.measure(renamed), expected, check_names=False)


def _stamped(stamps, newest_first=False):
    bars = len(stamps)
    l = np.arange(bars)
    median = 50 + 0.1 * l + 2 * np.sin(l * 0.35)
    frame = pd.DataFrame({"Date": stamps, "High": median + 0.6 + 0.3 * np.cos(l * 1.7), "Low": median - 0.6})
    return frame.iloc[::-1].reset_index(drop=True) if newest_first else frame


@pytest.mark.parametrize("form", ["%Y-%m-%d", "%d.%m.%Y 14:00:00.000", "%m/%d/%Y", "%d/%m/%Y", "%b %d, %Y",
                                  "%d-%b-%Y", "%Y%m%d", "ms"])
def test_the_time_column_is_found_read_and_ordered_as_the_host_does(form):
    days = pd.date_range("2023-01-01", periods=60, freq="D")
    stamps = [str(d.value // 1_000_000) for d in days] if form == "ms" else list(days.strftime(form))
    expected = cycleperiod.measure(_stamped(stamps))
    # Read newest first as pd.read_csv gives it, with the dates in a column: refused.
    with pytest.raises(ValueError, match="the time goes backwards at row 1"):
        cycleperiod.measure(_stamped(stamps, newest_first=True))
    # Sorted, it is the oldest-first frame; a datetime index wins, then time=.
    assert expected.equals(cycleperiod.measure(_stamped(stamps)))
    indexed = _stamped(stamps).set_index(pd.Index(days))
    assert np.array_equal(cycleperiod.measure(indexed).to_numpy(), expected.to_numpy(), equal_nan=True)


def test_time_stamps_that_cannot_be_read_are_refused():
    with pytest.raises(ValueError, match="'Q3' is not a time stamp of a known form"):
        cycleperiod.measure(_stamped(["2023-01-01", "Q3"]))
    with pytest.raises(ValueError, match="could be day first or month first"):
        cycleperiod.measure(_stamped(["01/02/2023", "02/02/2023"]))
    with pytest.raises(ValueError, match="the time is missing at row 1 .*, column 'Date'"):
        cycleperiod.measure(_stamped(["2023-01-01", None]))
    with pytest.raises(ValueError, match="leap second, which pandas cannot hold"):
        cycleperiod.measure(_stamped(["2016-12-31 23:59:59", "2016-12-31 23:59:60"]))
    # A time of day alone is a time on one day, as the host reads it.
    session = _stamped(["09:30", "09:31", "09:30"])
    session = session.rename(columns={"Date": "Time"})
    with pytest.raises(ValueError, match="the time goes backwards at row 2"):
        cycleperiod.measure(session)
    # A separate date and time of day are joined.
    frame = _stamped(["2023-01-02", "2023-01-02", "2023-01-01"])
    frame["Time"] = ["09:30", "09:31", "09:30"]
    with pytest.raises(ValueError, match="the time goes backwards at row 2"):
        cycleperiod.measure(frame)


def test_a_read_csv_of_numbers_for_dates_and_times_is_read_as_the_host_reads_the_file(tmp_path):
    """pd.read_csv reads the compact dates and times of terminals' exports
    (20230102, 093000, 000000) as numbers: the times keep their hours."""
    import io
    rows = [("20230102", "093000"), ("20230102", "100000"), ("20230102", "103000"), ("20230103", "000000")]
    text = "<DATE>,<TIME>,<HIGH>,<LOW>\n" + "".join(f"{d},{t},{10 + i},{9 + i}\n" for i, (d, t) in enumerate(rows))
    frame = pd.read_csv(io.StringIO(text))
    assert frame["<TIME>"].dtype.kind == "i"
    stamps = [f"{d[:4]}-{d[4:6]}-{d[6:]} {t[:2]}:{t[2:4]}:{t[4:]}" for d, t in rows]
    plain = pd.DataFrame({"time": stamps, "high": frame["<HIGH>"], "low": frame["<LOW>"]})
    assert np.array_equal(cycleperiod.measure(frame).to_numpy(), cycleperiod.measure(plain).to_numpy(), equal_nan=True)
    # Newest first, it is refused as the file is.
    with pytest.raises(ValueError, match="the time goes backwards at row 1"):
        cycleperiod.measure(frame.iloc[::-1].reset_index(drop=True))
    # Midnight alone, as a daily export writes it, is a day's bar.
    daily = pd.read_csv(io.StringIO("<DATE>,<TIME>,<HIGH>,<LOW>\n20230103,000000,2,1\n20230102,000000,2,1\n"))
    with pytest.raises(ValueError, match="the time goes backwards at row 1"):
        cycleperiod.measure(daily)
    # Numbers that could be hhmm or hhmmss are refused, naming what to do.
    hhmm = pd.read_csv(io.StringIO("<DATE>,<TIME>,<HIGH>,<LOW>\n20230102,0930,2,1\n20230102,1000,2,1\n"))
    with pytest.raises(ValueError, match="could be hhmm or hhmmss; read the column as text"):
        cycleperiod.measure(hhmm)


def test_a_file_without_a_header_line_read_with_one_is_named_so():
    import io
    for text in ["2023.06.30,09:30,1.5,2,1,1.5,100\n", "EURUSD,20230630,093000,1.07,1.08,1.06,1.07,220\n"]:
        with pytest.raises(KeyError, match=r"header=None, names=\[\.\.\.\]"):
            cycleperiod.measure(pd.read_csv(io.StringIO(text * 3)))
    with pytest.raises(KeyError) as error:
        cycleperiod.measure(pd.DataFrame({"Date": ["2023-01-02"], "Price": [1.0]}))
    assert "header=None" not in str(error.value)


def test_prices_read_as_text_name_what_converts_them():
    frame = pd.DataFrame({"Date": ["2023-01-02"], "High": ["$1,803.10"], "Low": ["$1,790.00"]})
    with pytest.raises(TypeError, match="convert the text to numbers first"):
        cycleperiod.measure(frame)


def test_python_and_the_host_read_every_form_as_the_same_instants(tmp_path):
    """Random instants, each written in a random form of the shared table
    (day first where it matters, some in another zone, some twice): Python
    reads the true instants, and the host finds them in order, the repeated
    ones revising their bars, and refuses them with two rows swapped."""
    from datetime import datetime, timedelta, timezone
    from cycleperiod._stamps import read_stamps

    rng = np.random.default_rng(30)
    forms = ["%Y-%m-%d %H:%M:%S", "%Y.%m.%d %H:%M", "%Y/%m/%d %H:%M:%S", "%Y%m%d %H%M%S", "%d.%m.%Y %H:%M:%S.000",
             "%d/%m/%Y %H:%M", "%d-%m-%Y %H:%M:%S", "%b %d, %Y %H:%M", "%d %b %Y %H:%M:%S", "%d-%b-%Y %H:%M",
             "%a, %d %b %Y %H:%M:%S GMT", "%d %B %Y %I:%M:%S %p", "%B %d %Y %I:%M %p", "%Y-%m-%dT%H:%M:%SZ"]
    zoned = ["%Y-%m-%d %H:%M:%S+02:00", "%d.%m.%Y %H:%M:%S GMT+0200", "%Y-%m-%dT%H:%M:%S+0200"]
    minutes = np.sort(rng.choice(np.arange(-20 * 525_600, 60 * 525_600), 500, replace=False))
    minutes = np.insert(minutes, rng.choice(np.arange(1, 500), 40, replace=False), 0)
    minutes = np.maximum.accumulate(np.where(minutes == 0, np.roll(minutes, 1), minutes))  # repeats
    base = datetime(1990, 1, 1, tzinfo=timezone.utc)
    texts = []
    for m in minutes:
        when = base + timedelta(minutes=int(m))
        if rng.random() < 0.2:
            texts.append((when + timedelta(hours=2)).strftime(zoned[rng.integers(len(zoned))]))
        else:
            texts.append(when.strftime(forms[rng.integers(len(forms))]))
    truth = np.array([int((base + timedelta(minutes=int(m))).timestamp()) * 1_000_000_000 for m in minutes])
    assert np.array_equal(read_stamps(texts, str), truth)

    def host(rows):
        path = tmp_path / "stamps.csv"
        path.write_text("Date,High,Low\n" + "".join(f'"{t}",3,2\n' for t in rows))
        return subprocess.run([os.environ["CYCLEPERIOD_CLI"], "--date-order", "dmy", str(path)],
                              capture_output=True, text=True)

    run = host(texts)
    assert run.returncode == 0, run.stderr
    repeats = int((np.diff(truth) == 0).sum())
    assert f": {repeats} rows have the time stamp of the row before" in run.stderr
    k = int(np.flatnonzero(np.diff(truth) > 0)[250])
    swapped = texts[:k] + [texts[k + 1], texts[k]] + texts[k + 2:]
    refused = host(swapped)
    assert refused.returncode == 1 and f"on line {k + 3}" in refused.stderr, refused.stderr
