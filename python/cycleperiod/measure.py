"""The measurement over a pandas DataFrame: many symbols, many outputs, threads.

Each group of rows (one symbol) is measured on its own, in its row order; the
groups run in parallel threads, as the library call releases the GIL.
"""

import os
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd

from . import OUTPUTS, _MAX_BARS, _checked, _compute, _refuse_iterator

__all__ = ["measure"]

MISSING = ("raise", "skip")


def measure(frame, outputs=("smooth_period",), by=None, high=None, low=None, missing="raise", jobs=None):
    """The chosen series of the cycle measurement for every row of `frame`.

    frame: a pandas DataFrame of bars, oldest first (within each symbol), or
      None when `high` and `low` are given as Series or arrays.
    outputs: a name from OUTPUTS, or a sequence of them.
    by: a column name (or a list of them, or a Series or array with one key
      per row): each group of rows is measured separately, in its row order.
    high, low: column names, Series (with the frame's index) or arrays; by
      default the frame's columns named high and low, in any case.
    missing: "raise" names the first row whose high or low is missing (NaN,
      pd.NA, masked) or not finite in single precision; "skip" leaves such
      rows out of the measurement (the following bars are measured as if they
      were not there) and gives them NaN.
    jobs: the number of threads (default: every core).

    Returns a DataFrame with the frame's index and one float64 column per
    output; the first seven measured bars of each group are NaN.
    """
    _refuse_iterator(frame, "frame")
    if frame is not None and not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame: expected a pandas DataFrame, got {type(frame).__name__}")
    names = _output_names(outputs)
    if missing not in MISSING:
        raise ValueError(f"missing must be one of {', '.join(map(repr, MISSING))}, not {missing!r}")
    workers = _workers(jobs)

    high_series, index = _price_series(frame, high, "high", None)
    low_series, _ = _price_series(frame, low, "low", index)
    h, h_missing = _single_precision(high_series, "high")
    l, l_missing = _single_precision(low_series, "low")
    if h.shape[0] != l.shape[0]:
        raise ValueError(f"high and low differ in length: {h.shape[0]} and {l.shape[0]} bars")
    if index is None:
        index = pd.RangeIndex(h.shape[0])
    keys = None if by is None else _group_keys(frame, by, index)
    skipped = h_missing | l_missing | ~np.isfinite(h) | ~np.isfinite(l)
    if missing == "raise" and skipped.any():
        _raise_missing(int(np.argmax(skipped)), h, l, h_missing, l_missing, index, keys)

    # The measured rows, group after group, each in row order; a group is a
    # slice of `order` (so its prices are contiguous without a copy each).
    codes = np.zeros(h.shape[0], dtype=np.intp) if keys is None else _group_codes(keys, index)
    order = np.argsort(codes, kind="stable") if keys is not None else np.arange(h.shape[0])
    if missing == "skip":
        order = order[~skipped[order]]
    bounds = np.concatenate(([0], np.cumsum(np.bincount(codes[order]))))
    groups = [(a, b) for a, b in zip(bounds[:-1], bounds[1:]) if b > a]
    for a, b in groups:
        if b - a > _MAX_BARS:
            raise ValueError(f"{b - a} bars: the library takes at most {_MAX_BARS} bars in one call")
    in_order = order.shape[0] == h.shape[0] and keys is None
    gh, gl = (h, l) if in_order else (h[order], l[order])
    measured = np.empty((order.shape[0], len(names)), order="F")

    selectors = [OUTPUTS[name] for name in names]
    # With fewer groups than threads, each output of a group is a task too.
    split = len(groups) < workers and len(selectors) > 1
    tasks = [(g, [(j, s)]) for g in groups for j, s in enumerate(selectors)] if split else [
        (g, list(enumerate(selectors))) for g in groups]

    def run(batch):
        for (a, b), chosen in batch:
            for column, selector in chosen:
                measured[a:b, column] = _compute(gh[a:b], gl[a:b], selector)

    if workers == 1 or len(tasks) == 1:
        run(tasks)
    else:
        # A few batches per thread (interleaved, so alike in size): one
        # future per group would cost more than a short group's call.
        count = min(len(tasks), 4 * workers)
        with ThreadPoolExecutor(max_workers=workers) as pool:
            for _ in pool.map(run, [tasks[k::count] for k in range(count)]):
                pass
    if in_order:
        values = measured
    else:
        values = np.full((h.shape[0], len(names)), np.nan, order="F")
        values[order] = measured
    return pd.DataFrame(values, index=index, columns=names)


def _output_names(outputs):
    _refuse_iterator(outputs, "outputs")
    names = [outputs] if isinstance(outputs, str) else list(outputs)
    if not names:
        raise ValueError("outputs is empty: name at least one of " + ", ".join(OUTPUTS))
    for name in names:
        if name not in OUTPUTS:
            raise ValueError(f"unknown output {name!r}; the outputs are: {', '.join(OUTPUTS)}")
    return list(dict.fromkeys(names))


def _workers(jobs):
    if jobs is None:
        return os.cpu_count() or 1
    if isinstance(jobs, bool) or not isinstance(jobs, (int, np.integer)) or jobs < 1:
        raise ValueError(f"jobs must be a positive whole number or None, not {jobs!r}")
    return int(jobs)


def _price_series(frame, given, name, index):
    """The prices for `name` and the index the result takes."""
    _refuse_iterator(given, name)
    if given is None:
        if frame is None:
            raise TypeError(f"{name}: give a frame, or {name} itself")
        matches = [c for c in frame.columns if isinstance(c, str) and c.lower() == name]
        if len(matches) != 1:
            found = "no column" if not matches else f"{len(matches)} columns ({', '.join(matches)})"
            raise KeyError(f"{found} named {name!r} in any case among {list(frame.columns)}: "
                           f"pass {name}= the column to use")
        return frame[matches[0]], frame.index
    if frame is not None and _is_label(given) and given in frame.columns:
        return frame[given], frame.index
    if frame is not None and isinstance(given, str):
        raise KeyError(f"{name}: no column named {given!r}")
    if isinstance(given, pd.Series):
        # Series are paired by their labels, never by position.
        expected = frame.index if frame is not None else index
        if expected is not None and not given.index.equals(expected):
            other = "the frame's" if frame is not None else "high's"
            raise ValueError(f"{name}'s index differs from {other}: align them first (e.g. with .reindex)")
        return given, given.index if expected is None else expected
    if frame is not None:
        index = frame.index
    return given, index


def _is_label(value):
    try:
        hash(value)
    except TypeError:
        return False
    return True


def _single_precision(values, name):
    """Prices rounded once to single precision, as the library takes them,
    and where they are missing (pd.NA, masked)."""
    if isinstance(values, np.ma.MaskedArray):
        mask, values = np.ma.getmaskarray(values), np.ma.getdata(values)
    elif isinstance(getattr(values, "dtype", None), pd.api.extensions.ExtensionDtype):
        if not pd.api.types.is_numeric_dtype(values.dtype):
            raise TypeError(f"{name}: prices must be numbers, got {values.dtype}")
        mask = np.asarray(pd.isna(values))
        values = values.to_numpy(dtype=values.dtype.numpy_dtype, na_value=0)
    else:
        mask = None
    array = _checked(values, name)
    with np.errstate(over="ignore"):
        single = np.ascontiguousarray(array, dtype=np.float32)
    return single, np.zeros(single.shape, dtype=bool) if mask is None else mask


def _group_keys(frame, by, index):
    _refuse_iterator(by, "by")
    if frame is not None and _is_label(by) and by in frame.columns:
        keys = frame[by]
    elif frame is not None and isinstance(by, list) and all(_is_label(c) and c in frame.columns for c in by):
        keys = frame[by]
    elif isinstance(by, str):
        raise KeyError(f"by: no column named {by!r}")
    elif isinstance(by, pd.Series):
        if not by.index.equals(index):
            raise ValueError("by's index differs from the frame's: align them first")
        keys = by
    else:
        keys = pd.Series(np.asarray(by), index=index)
    if len(keys) != len(index):
        raise ValueError(f"by has {len(keys)} keys for {len(index)} rows")
    return keys


def _group_codes(keys, index):
    """A number from 0 for each group, per row."""
    if isinstance(keys, pd.DataFrame):
        codes = keys.groupby(list(keys.columns), sort=False, dropna=False).ngroup().to_numpy()
        codes[keys.isna().any(axis=1).to_numpy()] = -1
    else:
        codes = pd.factorize(keys, sort=False)[0]
    if codes.shape[0] and codes.min() < 0:
        row = int(np.argmax(codes < 0))
        raise ValueError(f"the group key is missing at row {row} (index {index[row]!r})")
    return codes


def _raise_missing(row, h, l, h_missing, l_missing, index, keys):
    if h_missing[row] or not np.isfinite(h[row]):
        which, value = "high", "missing" if h_missing[row] else str(h[row])
    else:
        which, value = "low", "missing" if l_missing[row] else str(l[row])
    group = "" if keys is None else f", group {_key_at(keys, row)!r}"
    raise ValueError(f"{which} is {value} at row {row} (index {index[row]!r}{group}): "
                     f"pass missing=\"skip\" to leave such rows out of the measurement")


def _key_at(keys, row):
    return tuple(keys.iloc[row]) if isinstance(keys, pd.DataFrame) else keys.iloc[row]
