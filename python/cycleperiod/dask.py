"""The measurement over a Dask DataFrame, on any scheduler (a distributed
cluster included): each symbol's rows are brought into one partition and
measured there in the order of the index.

    >>> import cycleperiod.dask
    >>> periods = cycleperiod.dask.measure(ddf, by="symbol", outputs=["smooth_period", "snr"])
"""

import numpy as np
import pandas as pd
import dask.dataframe as dd

from .measure import MISSING, _output_names
from .measure import measure as _measure_frame

__all__ = ["measure"]

# Helper columns that travel with the rows through the shuffles.
_PART, _ROW, _INDEX = "__cycleperiod_partition", "__cycleperiod_row", "__cycleperiod_index"


def measure(ddf, by="symbol", outputs=("smooth_period",), high=None, low=None, missing="raise", jobs=1,
            shuffle=None):
    """The chosen series for every row of a Dask DataFrame, symbol by symbol.

    The index is the bar order: within each symbol the rows are measured in
    increasing index order, and a symbol whose index decreases somewhere (in
    the input's row order) is an error. Rows with equal index values keep
    their order.

    by: the symbol column (or a list of columns). high, low: column names
    (default: the columns named high and low, in any case). outputs, missing:
    as for cycleperiod.measure. jobs: threads per partition (default 1: the
    workers' own threads already run partitions in parallel).
    shuffle: None brings each symbol's rows into one partition only when some
    symbol spans partitions (found by reading the `by` column once); True
    always does; False trusts that each symbol lies in one partition.

    Returns a lazy Dask DataFrame with the input's index, partitions and row
    order, and one float64 column per output.
    """
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"ddf: expected a Dask DataFrame, got {type(ddf).__name__}")
    names = _output_names(outputs)
    if missing not in MISSING:
        raise ValueError(f"missing must be one of {', '.join(map(repr, MISSING))}, not {missing!r}")
    keys = [by] if isinstance(by, str) or not isinstance(by, list) else by
    for key in keys:
        if key not in ddf.columns:
            raise KeyError(f"by: no column named {key!r}")
    high, low = _column(ddf, high, "high"), _column(ddf, low, "low")
    columns = list(dict.fromkeys(keys + [high, low]))
    meta = pd.DataFrame({name: pd.Series(dtype="float64") for name in names}, index=ddf._meta.index)
    options = dict(by=by, high=high, low=low, names=names, missing=missing, jobs=jobs)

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
    matches = [c for c in ddf.columns if isinstance(c, str) and c.lower() == name]
    if len(matches) != 1:
        found = "no column" if not matches else f"{len(matches)} columns ({', '.join(matches)})"
        raise KeyError(f"{found} named {name!r} in any case among {list(ddf.columns)}: pass {name}=")
    return matches[0]


def _spans_partitions(ddf, keys):
    distinct = ddf[keys].map_partitions(lambda part: part.drop_duplicates()).compute()
    return bool(distinct.duplicated().any())


def _tag(part, partition_info=None):
    """Each row's place in the input: partition number and row within it."""
    number = partition_info["number"] if partition_info else 0
    return part.assign(**{_PART: np.full(len(part), number, dtype=np.int64), _ROW: np.arange(len(part))})


def _measure_partition(part, by, high, low, names, missing, jobs, keep):
    """Measures every symbol of one partition in index order."""
    frame = part.assign(**{_INDEX: part.index}).reset_index(drop=True)
    order = frame.sort_values([_INDEX, _PART, _ROW], kind="mergesort").index.to_numpy()
    ordered = frame.take(order)
    _check_input_order(ordered, by)
    measured = _measure_frame(ordered.set_index(_INDEX), names, by=by, high=high, low=low, missing=missing,
                              jobs=jobs)
    values = np.empty((len(frame), len(names)))
    values[order] = measured.to_numpy()
    if not keep:
        return pd.DataFrame(values, index=part.index, columns=names)
    return pd.DataFrame(values, columns=names).assign(**{c: frame[c] for c in (_INDEX, _PART, _ROW)})


def _check_input_order(ordered, by):
    """In index order, each symbol's rows must also be in the input's order."""
    if len(ordered) < 2:
        return
    group = ordered.groupby(by, sort=False).ngroup().to_numpy()
    place = ordered[[_PART, _ROW]].to_numpy()
    within = np.lexsort((np.arange(len(group)), group))
    g, p = group[within], place[within]
    earlier = (p[1:, 0] < p[:-1, 0]) | ((p[1:, 0] == p[:-1, 0]) & (p[1:, 1] < p[:-1, 1]))
    bad = np.flatnonzero((g[1:] == g[:-1]) & earlier)
    if bad.size:
        row = ordered.iloc[within[bad[0]]]
        later = ordered.iloc[within[bad[0] + 1]]
        symbol = row[by] if isinstance(by, str) else tuple(row[by])
        raise ValueError(f"the index is not increasing within {symbol!r}: {row[_INDEX]!r} comes after "
                         f"{later[_INDEX]!r} in the input; the index must give each symbol's bar order")


def _restore(part, index_name):
    restored = part.sort_values(_ROW, kind="mergesort").set_index(_INDEX)
    return restored.drop(columns=[_ROW]).rename_axis(index_name)
