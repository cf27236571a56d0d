"""cycleperiod.dask.measure on a distributed cluster of two worker processes,
bit for bit against the pandas measurement."""

import logging
import os
import re

import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import cycleperiod
import cycleperiod.dask

OUTPUTS = ["smooth_period", "snr", "phase_angle"]


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def table():
    """Three symbols on a shared date index, sorted by date: each symbol's
    rows are spread over every partition."""
    bars = pd.read_csv(os.environ["CYCLEPERIOD_SAMPLE"], index_col="date", parse_dates=True)[["high", "low"]]
    parts = [bars.assign(symbol="GOOG"), (bars * 0.5).assign(symbol="HALF"), bars.iloc[200:230].assign(symbol="SHORT")]
    return pd.concat(parts).sort_index(kind="mergesort")


def assert_same(result, expected):
    assert list(result.columns) == list(expected.columns)
    assert result.index.equals(expected.index)
    np.testing.assert_array_equal(result.to_numpy().view(np.int64), expected.to_numpy().view(np.int64))


@pytest.mark.parametrize("npartitions, known_divisions", [(1, True), (5, True), (4, False)])
def test_the_cluster_gives_the_pandas_bits_in_the_input_order(client, table, npartitions, known_divisions):
    ddf = dd.from_pandas(table, npartitions=npartitions, sort=known_divisions)
    assert ddf.known_divisions == known_divisions
    result = cycleperiod.dask.measure(ddf, by="symbol", outputs=OUTPUTS)
    assert result.npartitions == npartitions and result.divisions == ddf.divisions
    expected = cycleperiod.measure(table, OUTPUTS, by="symbol")
    assert_same(client.compute(result).result(), expected)
    # Partition for partition, row for row: it can stand beside the input's columns.
    beside = client.compute(ddf.assign(period=result["smooth_period"])).result()
    assert_same(beside[["period"]], expected[["smooth_period"]].set_axis(["period"], axis=1))


def test_partitions_that_each_hold_whole_symbols_need_no_shuffle(client, table):
    pieces = [table[table["symbol"] == s] for s in ("GOOG", "HALF", "SHORT")]
    ddf = dd.concat([dd.from_pandas(p, npartitions=1, sort=False) for p in pieces])
    result = cycleperiod.dask.measure(ddf, outputs=OUTPUTS)
    assert "shuffle" not in str(result.dask.layers.keys())
    assert_same(client.compute(result).result(), cycleperiod.measure(pd.concat(pieces), OUTPUTS, by="symbol"))


def test_a_decreasing_index_within_a_symbol_is_an_error_after_a_shuffle(client, table):
    swapped = table.copy()
    goog = np.flatnonzero(swapped["symbol"] == "GOOG")
    index = swapped.index.to_numpy().copy()
    index[[goog[500], goog[501]]] = index[[goog[501], goog[500]]]
    ddf = dd.from_pandas(swapped.set_axis(index), npartitions=3, sort=False)
    with pytest.raises(ValueError, match="the index is not increasing within 'GOOG'"):
        client.compute(cycleperiod.dask.measure(ddf)).result()


def test_missing_bars_skipped_or_named(client, table):
    holes = table.copy()
    holes.iloc[[10, 11, 400], holes.columns.get_loc("low")] = np.nan
    ddf = dd.from_pandas(holes, npartitions=3)
    skipped = client.compute(cycleperiod.dask.measure(ddf, outputs=OUTPUTS, missing="skip")).result()
    assert_same(skipped, cycleperiod.measure(holes, OUTPUTS, by="symbol", missing="skip"))
    with pytest.raises(ValueError, match=r"low is nan at index Timestamp\('2004-08-2.*\(row 1[01] of the input's partition 0\), group '\w+'"):
        client.compute(cycleperiod.dask.measure(ddf)).result()


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (dict(by="ticker"), KeyError, "by: no column named 'ticker'"),
        (dict(high="bid"), KeyError, "high: no column named 'bid'"),
        (dict(outputs="period"), ValueError, "unknown output 'period'"),
        (dict(missing="drop"), ValueError, "missing must be one of"),
    ],
)
def test_errors_before_any_computation(table, arguments, error, message):
    with pytest.raises(error, match=message):
        cycleperiod.dask.measure(dd.from_pandas(table, npartitions=2), **arguments)
    with pytest.raises(TypeError, match="expected a Dask DataFrame, got DataFrame"):
        cycleperiod.dask.measure(table)


def test_a_missing_price_is_named_by_its_place_in_the_input(client, table):
    holes = table.copy()
    holes.iloc[1000, holes.columns.get_loc("low")] = np.nan
    ddf = dd.from_pandas(holes, npartitions=3, sort=False)
    starts = np.cumsum([0] + list(ddf.map_partitions(len).compute()))
    part = int(np.searchsorted(starts, 1000, side="right")) - 1
    assert part > 0
    label = repr(holes.index[1000])
    with pytest.raises(ValueError, match=rf"^low is nan at index {re.escape(label)} \(row {1000 - starts[part]} of "
                                         rf"the input's partition {part}\), group '{holes['symbol'].iloc[1000]}'"):
        client.compute(cycleperiod.dask.measure(ddf)).result()


def test_an_index_that_restarts_in_each_partition_asks_for_set_index(client, table, tmp_path):
    # As dd.read_csv makes it: each file's (partition's) index starts at 0.
    for k, part in enumerate(np.array_split(np.arange(len(table)), 3)):
        table.iloc[part].reset_index().to_csv(tmp_path / f"part{k}.csv", index=False)
    ddf = dd.read_csv(str(tmp_path / "part*.csv"))
    with pytest.raises(ValueError, match=r"the index is not increasing within '\w+': \d+ comes after \d+ in the input; "
                                         r"it starts again in partition [12], .* set_index on the time column"):
        client.compute(cycleperiod.dask.measure(ddf)).result()
    by_date = ddf.assign(date=dd.to_datetime(ddf["date"])).set_index("date", sorted=True)
    assert_same(client.compute(cycleperiod.dask.measure(by_date, outputs=OUTPUTS)).result(),
                cycleperiod.measure(table, OUTPUTS, by="symbol"))


def test_a_time_column_found_by_name_is_checked_within_each_symbol(client, table):
    # As pd.read_csv gives a newest-first export: the dates in a column.
    plain = table.reset_index()
    plain["date"] = plain["date"].dt.strftime("%d.%m.%Y")
    oldest = dd.from_pandas(plain, npartitions=3, sort=False)
    assert_same(client.compute(cycleperiod.dask.measure(oldest, outputs=OUTPUTS)).result(),
                cycleperiod.measure(plain, OUTPUTS, by="symbol"))
    newest = dd.from_pandas(plain.iloc[::-1].reset_index(drop=True), npartitions=3, sort=False)
    with pytest.raises(ValueError, match=r"the time goes backwards at index \d+ .*group '\w+'"):
        client.compute(cycleperiod.dask.measure(newest, outputs=OUTPUTS)).result()


def test_times_of_day_read_as_numbers_keep_their_hours(client, table):
    # As pd.read_csv gives a terminal's export: <DATE> 20080102, <TIME> 0 or 93000.
    plain = table.reset_index()
    stamped = pd.DataFrame({"symbol": plain["symbol"], "<DATE>": plain["date"].dt.strftime("%Y%m%d").astype(int),
                            "<TIME>": 93000, "<HIGH>": plain["high"], "<LOW>": plain["low"]})
    ddf = dd.from_pandas(stamped, npartitions=3, sort=False)
    assert_same(client.compute(cycleperiod.dask.measure(ddf, outputs=OUTPUTS)).result(),
                cycleperiod.measure(stamped, OUTPUTS, by="symbol"))
