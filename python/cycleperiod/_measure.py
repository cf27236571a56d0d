"""The measurement over a pandas DataFrame: many symbols, many outputs, threads.

Each group of rows (one symbol) is measured on its own, in its row order; the
groups run in parallel threads, as the library call releases the GIL.
"""

from __future__ import annotations

import os
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Callable, Iterable, Optional, Union

import numpy as np
import pandas as pd
from numpy.typing import ArrayLike

from ._batch import compute
from ._common import SKIP_OR_KEEP, check_bars, check_missing, describe_missing, output_names, prices, refuse_iterator, \
    unusable
from ._tables import OUTPUTS

__all__ = ["measure"]


def measure(frame: Optional[pd.DataFrame], outputs: Union[str, Iterable[str]] = ("smooth_period",), by: Any = None,
            high: Union[str, ArrayLike, None] = None, low: Union[str, ArrayLike, None] = None, missing: str = "raise",
            jobs: Optional[int] = None, *, time: Union[str, ArrayLike, None] = None) -> pd.DataFrame:
    """The chosen series of the cycle measurement for every row of a frame.

    Args:
        frame: a pandas DataFrame of bars, oldest first within each symbol, or
            None when ``high`` and ``low`` are given as Series or arrays.
        outputs: a name from OUTPUTS, or a sequence of them, in any case, with
            ``-`` or ``_``; the result's columns take the names in OUTPUTS.
        by: a column name (or a list of them, or a Series or array with one
            key per row): each group of rows is measured separately, in its
            row order.
        high, low: column names, Series (with the frame's index) or arrays; by
            default the frame's columns named high and low, in any case. Prices
            are taken as cycle_period takes them.
        missing: ``"raise"`` names the first row whose high or low is missing
            (NaN, ``pd.NA``, ``None``, masked) or infinite in single precision;
            ``"skip"`` leaves such rows out of the measurement (the following
            bars are measured as if they were not there) and gives them NaN;
            ``"keep"`` takes them as they come, as the C function does.
        jobs: the number of threads (default: every core).
        time: the bar times: a column name, a Series or an array. By default
            the frame's index when it holds dates or times. Within each group
            the times must not decrease; a row with the same time as the row
            before it in its group revises that bar (its prices replace the
            bar's, as the command-line host does with a repeated time stamp):
            each row's values are the bar's values with that row's prices, and
            the bars after it are measured over the bar's last prices.

    Returns:
        A DataFrame with the frame's index and one float64 column per output;
        the first WARM_UP_BARS bars of each group are NaN.

    Raises:
        ValueError: an unknown output or policy, a missing price under
            ``missing="raise"``, a missing group key or time, times that go
            backwards within a group, indexes that differ.
        KeyError: a column that is not in the frame.
        TypeError: prices that are not numbers, or a generator.
    """
    return measure_frame(frame, outputs, by, high, low, missing, jobs, time)


def measure_frame(frame, outputs, by, high, low, missing, jobs, time,
                  where: Optional[Callable[[Any, int], str]] = None) -> pd.DataFrame:
    """measure, with `where(index, row)` naming a row in its messages."""
    refuse_iterator(frame, "frame")
    if frame is not None and not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame: expected a pandas DataFrame, got {type(frame).__name__}")
    names = output_names(outputs)
    check_missing(missing)
    workers = _workers(jobs)

    high_series, index = _price_series(frame, high, "high", None)
    low_series, _ = _price_series(frame, low, "low", index)
    h, h_mask = prices(high_series, "high")
    l, l_mask = prices(low_series, "low")
    if h.shape[0] != l.shape[0]:
        raise ValueError(f"high and low differ in length: {h.shape[0]} and {l.shape[0]} bars")
    if index is None:
        index = pd.RangeIndex(h.shape[0])
    where = where or _row_and_label
    keys = None if by is None else _group_keys(frame, by, index)
    codes = np.zeros(h.shape[0], dtype=np.intp) if keys is None else _group_codes(keys, index, where)
    bad = unusable(h, l, h_mask, l_mask)
    if missing == "raise" and bad.any():
        row = int(np.argmax(bad))
        raise ValueError(f"{describe_missing(row, h, l, h_mask, l_mask)} at {where(index, row)}"
                         f"{_group_of(keys, row)}: {SKIP_OR_KEEP}")
    if missing == "keep":
        h = h if h_mask is None else np.where(h_mask, np.float32(np.nan), h)
        l = l if l_mask is None else np.where(l_mask, np.float32(np.nan), l)
        bad[:] = False

    # The rows, group after group, each in row order; a group is a slice of
    # `order` (so its prices are contiguous without a copy each).
    order = _group_order(codes) if keys is not None else np.arange(h.shape[0])
    times = _bar_times(frame, time, index, where)
    revises = None
    if times is not None:
        _check_time_order(times, codes, order, index, keys, where)
    if bad.any():
        order = order[~bad[order]]
    if times is not None:
        revises = _revisions(times, codes, order)
        revises = revises if revises.any() else None
    # A row that another row of its bar follows measures that bar with its
    # own prices: the stream gives those; the bars' last rows come from the
    # batch call, which every other bar's value depends on.
    last = order if revises is None else order[~revises]
    measured = _measure_groups(h, l, codes, last, names, workers)
    if last.shape[0] == h.shape[0] and keys is None:
        values = measured
    else:
        values = np.full((h.shape[0], len(names)), np.nan, order="F")
        values[last] = measured
    if revises is not None:
        _measure_revisions(h, l, codes, order, revises, names, values)
    return pd.DataFrame(values, index=index, columns=names)


def _group_order(codes):
    """The rows group after group, each group in row order."""
    groups = int(codes.max()) + 1 if codes.shape[0] else 0
    # numpy sorts 16-bit integers stably by radix, in linear time.
    return np.argsort(codes.astype(np.uint16) if groups <= 1 << 16 else codes, kind="stable")


def _measure_groups(h, l, codes, rows, names, workers):
    """The chosen outputs for `rows`, each group of them measured as one series."""
    bounds = np.concatenate(([0], np.cumsum(np.bincount(codes[rows]) if rows.size else [])))
    groups = [(a, b) for a, b in zip(bounds[:-1], bounds[1:]) if b > a]
    for a, b in groups:
        check_bars(b - a)
    in_order = np.array_equal(rows, np.arange(h.shape[0]))
    gh, gl = (h, l) if in_order else (h[rows], l[rows])
    measured = np.empty((rows.shape[0], len(names)), order="F")
    selectors = [OUTPUTS[name] for name in names]
    # With fewer groups than threads, each output of a group is a task too.
    split = len(groups) < workers and len(selectors) > 1
    tasks = [(g, [(j, s)]) for g in groups for j, s in enumerate(selectors)] if split else [
        (g, list(enumerate(selectors))) for g in groups]

    def run(batch):
        for (a, b), chosen in batch:
            for column, selector in chosen:
                measured[a:b, column] = compute(gh[a:b], gl[a:b], selector)

    if workers == 1 or len(tasks) <= 1:
        run(tasks)
    else:
        # A few batches per thread (interleaved, so alike in size): one
        # future per group would cost more than a short group's call.
        count = min(len(tasks), 4 * workers)
        with ThreadPoolExecutor(max_workers=workers) as pool:
            for _ in pool.map(run, [tasks[k::count] for k in range(count)]):
                pass
    return measured


def _measure_revisions(h, l, codes, order, revises, names, values):
    """The values of each row that a later row of its bar revises, from a
    stream walked over its group's bars."""
    from .stream import Stream

    followed = revises
    starts = np.flatnonzero(np.append(True, codes[order][1:] != codes[order][:-1]))
    for a, b in zip(starts, np.append(starts[1:], order.shape[0])):
        if not followed[a:b].any():
            continue
        stream, p = Stream(missing="keep"), a
        while p < b:
            # The bars of one row each, up to the next revised bar, in one call.
            q = p + int(np.argmax(followed[p:b])) if followed[p:b].any() else b
            if q > p:
                stream._push_block(h[order[p:q]], l[order[p:q]], None)
            if q == b:
                break
            row = stream.push(float(h[order[q]]), float(l[order[q]]))
            values[order[q]] = [row[name] for name in names]
            while followed[q]:
                q += 1
                row = stream.revise(float(h[order[q]]), float(l[order[q]]))
                if followed[q]:  # the bar's last row has its value from the batch call
                    values[order[q]] = [row[name] for name in names]
            p = q + 1


def _workers(jobs):
    if jobs is None:
        return os.cpu_count() or 1
    if isinstance(jobs, bool) or not isinstance(jobs, (int, np.integer)) or jobs < 1:
        raise ValueError(f"jobs must be a positive whole number or None, not {jobs!r}")
    return int(jobs)


def _row_and_label(index, row):
    return f"row {row} (index {index[row]!r})"


def _price_series(frame, given, name, index):
    """The prices for `name` and the index the result takes."""
    refuse_iterator(given, name)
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


def _group_keys(frame, by, index):
    refuse_iterator(by, "by")
    if frame is not None and isinstance(by, list) and all(_is_label(c) and c in frame.columns for c in by):
        return frame[by]
    return _column_or_values(frame, by, "by", "keys", index)


def _column_or_values(frame, given, name, what, index):
    """The frame's column named `given`, or `given` itself over the frame's
    rows."""
    if frame is not None and _is_label(given) and given in frame.columns:
        values = frame[given]
    elif isinstance(given, str):
        raise KeyError(f"{name}: no column named {given!r}")
    elif isinstance(given, pd.Series):
        if not given.index.equals(index):
            raise ValueError(f"{name}'s index differs from the frame's: align them first")
        values = given
    else:
        values = pd.Series(np.asarray(given), index=index)
    if len(values) != len(index):
        raise ValueError(f"{name} has {len(values)} {what} for {len(index)} rows")
    return values


def _group_codes(keys, index, where):
    """A number from 0 for each group, per row."""
    if isinstance(keys, pd.DataFrame):
        codes = keys.groupby(list(keys.columns), sort=False, dropna=False).ngroup().to_numpy()
        codes[keys.isna().any(axis=1).to_numpy()] = -1
    else:
        codes = pd.factorize(keys, sort=False)[0]
    if codes.shape[0] and codes.min() < 0:
        raise ValueError(f"the group key is missing at {where(index, int(np.argmax(codes < 0)))}")
    return codes


def _group_of(keys, row):
    if keys is None:
        return ""
    return f", group {tuple(keys.iloc[row]) if isinstance(keys, pd.DataFrame) else keys.iloc[row]!r}"


def _is_time_like(values):
    dtype = getattr(values, "dtype", None)
    return dtype is not None and (pd.api.types.is_datetime64_any_dtype(dtype) or
                                  pd.api.types.is_timedelta64_dtype(dtype) or isinstance(dtype, pd.PeriodDtype))


def _bar_times(frame, time, index, where):
    """The bar times as numbers that order as the times do, or None when
    the rows carry none."""
    if time is None:
        if not _is_time_like(index):
            return None
        values = index
    else:
        refuse_iterator(time, "time")
        values = _column_or_values(frame, time, "time", "values", index)
        if not (_is_time_like(values) or pd.api.types.is_numeric_dtype(values.dtype)) or \
                pd.api.types.is_bool_dtype(values.dtype):
            raise TypeError(f"time: expected dates, times or numbers, got {values.dtype} "
                            "(convert text with pd.to_datetime)")
    missing = np.asarray(pd.isna(values))
    if missing.any():
        raise ValueError(f"the time is missing at {where(index, int(np.argmax(missing)))}")
    if _is_time_like(values):
        return np.asarray(values.asi8 if hasattr(values, "asi8") else pd.Index(values).asi8)
    return np.asarray(values, dtype=np.float64)


def _check_time_order(times, codes, order, index, keys, where):
    t, c = times[order], codes[order]
    back = np.flatnonzero((c[1:] == c[:-1]) & (t[1:] < t[:-1]))
    if back.size:
        row, before = int(order[back[0] + 1]), int(order[back[0]])
        raise ValueError(f"the time goes backwards at {where(index, row)}{_group_of(keys, row)}: it is before "
                         f"the time at {where(index, before)}; sort the rows by time within each group first "
                         "(e.g. frame.sort_index(kind=\"stable\"), or sort_values on the time column)")


def _revisions(times, codes, order):
    """For each measured row: whether the next one revises its bar."""
    t, c = times[order], codes[order]
    followed = np.zeros(order.shape[0], dtype=bool)
    followed[:-1] = (c[1:] == c[:-1]) & (t[1:] == t[:-1])
    return followed
