"""The measurement over a Dask DataFrame (the code of cycleperiod.dask)."""

from __future__ import annotations

from typing import Iterable, Optional, Union

import numpy as np
import pandas as pd
import dask.dataframe as dd

from ._batch import TRUST_BELOW_DB
from ._columns import find_time_columns, usual_price_column
from ._common import check_missing, output_names
from ._measure import measure_frame

# Helper columns that travel with the rows through the shuffles.
_PART, _ROW, _INDEX = "__cycleperiod_partition", "__cycleperiod_row", "__cycleperiod_index"


def measure(ddf: dd.DataFrame, by: Union[str, list] = "symbol", outputs: Union[str, Iterable[str]] = ("smooth_period",),
            high: Optional[str] = None, low: Optional[str] = None, missing: str = "raise", jobs: int = 1,
            shuffle: Optional[bool] = None, *, trust_below: float = TRUST_BELOW_DB) -> dd.DataFrame:
    """The chosen series for every row of a Dask DataFrame, symbol by symbol.

    Each symbol's rows are brought into one partition and measured there,
    on any scheduler (a distributed cluster included). The index is the bar
    order: within each symbol the rows are measured in increasing index
    order, and a symbol whose index decreases somewhere (in the input's row
    order) is an error (a frame read with ``dd.read_csv`` has an index that
    restarts in each partition: ``set_index`` on the time column first).
    Rows with equal index values keep their order; when the index holds
    dates or times such a row revises its bar, as in cycleperiod.measure.
    Without such an index, the time column is found by its name and checked
    within each symbol, as cycleperiod.measure does.

    Args:
        ddf: the bars, a Dask DataFrame.
        by: the symbol column, or a list of columns.
        outputs: as for cycleperiod.measure (``"trusted"`` included).
        high, low: column names (default: found by their usual names, as for
            cycleperiod.measure).
        missing: as for cycleperiod.measure; an error names the row by its
            index label and its place in the input's partition.
        jobs: threads per partition (default 1: the workers' own threads
            already run partitions in parallel).
        shuffle: None brings each symbol's rows into one partition only when
            some symbol spans partitions (found by reading the ``by`` column
            once); True always does; False trusts that each symbol lies in
            one partition.
        trust_below: the trust rule's threshold, as for cycleperiod.measure.

    Returns:
        A lazy Dask DataFrame with the input's index, partitions and row
        order, and one float64 column per output.

    Raises:
        TypeError: ``ddf`` is not a Dask DataFrame.
        KeyError, ValueError: as cycleperiod.measure, for what can be checked
            before computing; the rest when the result is computed.
    """
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"ddf: expected a Dask DataFrame, got {type(ddf).__name__}")
    names = output_names(outputs, trusted=True)
    if "trusted" in names:
        from .stream import trust_threshold

        trust_below = trust_threshold(trust_below)
    check_missing(missing)
    keys = [by] if isinstance(by, str) or not isinstance(by, list) else by
    for key in keys:
        if key not in ddf.columns:
            raise KeyError(f"by: no column named {key!r}")
    high, low = _column(ddf, high, "high"), _column(ddf, low, "low")
    # The time column travels too, found as cycleperiod.measure finds it,
    # unless the index holds the times.
    timed = pd.api.types.is_datetime64_any_dtype(ddf._meta.index.dtype)
    found = None if timed else find_time_columns(list(ddf.columns), {high, low, *keys})
    columns = list(dict.fromkeys(keys + [high, low] + list(found or ())))
    meta = pd.DataFrame({name: pd.Series(dtype="float64") for name in names}, index=ddf._meta.index)
    options = dict(by=by, high=high, low=low, names=names, missing=missing, jobs=jobs, trust_below=trust_below)

    tagged = ddf[columns].map_partitions(_tag, meta=ddf._meta[columns].assign(**{_PART: 0, _ROW: 0}))
    if shuffle is None:
        shuffle = ddf.npartitions > 1 and _spans_partitions(ddf, keys)
    if not shuffle:
        return tagged.map_partitions(_measure_partition, **options, keep=False, meta=meta)

    helpers = {_INDEX: pd.Series(dtype=ddf._meta.index.dtype), _PART: 0, _ROW: 0}
    measured = tagged.shuffle(on=by).map_partitions(
        _measure_partition, **options, keep=True, meta=meta.reset_index(drop=True).assign(**helpers))
    # Back to the input's partitions (partition k holds the rows tagged k),
    # then to its row order.
    last = ddf.npartitions - 1
    back = measured.set_index(_PART, divisions=tuple(range(last + 1)) + (last,))
    result = back.map_partitions(_restore, ddf._meta.index.name, meta=meta)
    result.divisions = ddf.divisions
    return result


def _column(ddf, given, name):
    if given is not None:
        if given not in ddf.columns:
            raise KeyError(f"{name}: no column named {given!r}")
        return given
    return usual_price_column(ddf.columns, name, f"pass {name}=")


def _spans_partitions(ddf, keys):
    distinct = ddf[keys].map_partitions(lambda part: part.drop_duplicates()).compute()
    return bool(distinct.duplicated().any())


def _tag(part, partition_info=None):
    """Each row's place in the input: partition number and row within it."""
    number = partition_info["number"] if partition_info else 0
    return part.assign(**{_PART: np.full(len(part), number, dtype=np.int64), _ROW: np.arange(len(part))})


def _measure_partition(part, by, high, low, names, missing, jobs, keep, trust_below):
    """Measures every symbol of one partition, its rows in the input's order."""
    # A shuffle mixes the pieces of the input partitions: put them back in order.
    place = part[_PART].to_numpy() << 32 | part[_ROW].to_numpy()
    order = np.argsort(place) if keep else np.arange(len(part))
    ordered = part.iloc[order]
    _check_index_order(ordered, by)
    places = part[[_PART, _ROW]].to_numpy()[order]

    def where(index, row):
        return f"index {index[row]!r} (row {places[row][1]} of the input's partition {places[row][0]})"

    measured = measure_frame(ordered, names, by, high, low, missing, jobs, None, where, trust_below)
    values = np.empty((len(part), len(names)))
    values[order] = measured.to_numpy()
    if not keep:
        return pd.DataFrame(values, index=part.index, columns=names)
    helpers = {_INDEX: part.index.to_numpy(), _PART: part[_PART].to_numpy(), _ROW: part[_ROW].to_numpy()}
    return pd.DataFrame(values, columns=names).assign(**helpers)


def _check_index_order(ordered, by):
    """Within each symbol, in the input's order, the index must not decrease."""
    if len(ordered) < 2:
        return
    keys = ordered[by]
    codes = pd.factorize(keys)[0] if isinstance(by, str) else keys.groupby(by, sort=False).ngroup().to_numpy()
    within = np.argsort(codes, kind="stable")
    index = ordered.index.to_numpy()[within]
    same = codes[within][1:] == codes[within][:-1]
    bad = np.flatnonzero(same & (index[1:] < index[:-1]))
    if bad.size:
        row = ordered.iloc[within[bad[0]]]
        symbol = row[by] if isinstance(by, str) else tuple(row[by])
        parts = ordered[_PART].to_numpy()[within[bad[0]:bad[0] + 2]]
        hint = ("the index must give each symbol's bar order: sort each symbol's rows by time, or set_index on "
                "the time column (ddf.set_index(\"date\"))")
        if parts[0] != parts[1] and not pd.api.types.is_datetime64_any_dtype(index.dtype):
            hint = (f"it starts again in partition {parts[1]}, as the index of a frame read with dd.read_csv "
                    "does: set_index on the time column first (ddf.set_index(\"date\")), so that the index "
                    "gives each symbol's bar order")
        raise ValueError(f"the index is not increasing within {symbol!r}: {index[bad[0] + 1]!r} comes after "
                         f"{index[bad[0]]!r} in the input; {hint}")


def _restore(part, index_name):
    restored = part.sort_values(_ROW, kind="mergesort").set_index(_INDEX)
    return restored.drop(columns=[_ROW]).rename_axis(index_name)
