"""The measurement over a pandas DataFrame: many symbols, many outputs, threads.

Each group of rows (one symbol) is measured on its own, in its row order; the
groups run in parallel threads, as the library call releases the GIL.
"""

from __future__ import annotations

import ctypes
import os
import sys
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Callable, Iterable, Optional, Union

import numpy as np
import pandas as pd
from numpy.typing import ArrayLike

from ._batch import TRUST_BELOW_DB, cycle_period_at, cycle_period_with_work, memory_error
from ._columns import find_time_columns, usual_price_column
from ._common import SKIP_OR_KEEP, check_bars, check_missing, describe_missing, output_names, prices, refuse_iterator, \
    unusable
from ._stamps import read_stamps
from ._tables import NO_VALUE_BITS, OUTPUTS, STREAM_VALUES, WARM_UP_BARS

__all__ = ["measure"]


def measure(frame: Optional[pd.DataFrame], outputs: Union[str, Iterable[str]] = ("smooth_period",), by: Any = None,
            high: Union[str, ArrayLike, None] = None, low: Union[str, ArrayLike, None] = None, missing: str = "raise",
            jobs: Optional[int] = None, *, time: Union[str, ArrayLike, None] = None,
            trust_below: float = TRUST_BELOW_DB) -> pd.DataFrame:
    """The chosen series of the cycle measurement for every row of a frame.

    Args:
        frame: a pandas DataFrame of bars, oldest first within each symbol, or
            None when ``high`` and ``low`` are given as Series or arrays.
        outputs: a name from OUTPUTS, or a sequence of them, in any case, with
            ``-`` or ``_``; the result's columns take the names in OUTPUTS.
            ``"trusted"`` is one too: 1.0 where the bar's cycle is to be
            trusted, 0.0 where not, as cycle_period gives it.
        by: a column name (or a list of them, or a Series or array with one
            key per row): each group of rows is measured separately, in its
            row order.
        high, low: column names, Series (with the frame's index) or arrays; by
            default the frame's high and low columns, found by their usual
            names as the command-line tool finds them (high, hi, max, Hoch,
            Máximo, ...; case, spaces, brackets and accents aside). Prices
            are taken as cycle_period takes them.
        missing: ``"raise"`` names the first row whose high or low is missing
            (NaN, ``pd.NA``, ``None``, masked) or infinite in single precision;
            ``"skip"`` leaves such rows out of the measurement (the following
            bars are measured as if they were not there) and gives them NaN;
            ``"keep"`` takes them as they come, as the C function does.
        jobs: the number of threads (default: every core).
        time: the bar times: a column name, a Series or an array. By default
            the frame's index when it holds dates or times, else the time
            column found by its name as the command-line host finds it
            (``Date``, ``timestamp``, ...; a date and a time of day joined),
            its texts read in the host's forms (2023-06-30, 30.06.2023,
            06/30/2023, Jun 30, 2023, epoch milliseconds, ...; day or month
            first decided over the column). Within each group
            the times must not decrease; a row with the same time as the row
            before it in its group revises that bar (its prices replace the
            bar's, as the command-line host does with a repeated time stamp):
            each row's values are the bar's values with that row's prices, and
            the bars after it are measured over the bar's last prices.
        trust_below: the trust rule's threshold, in decibels (for
            ``"trusted"`` only).

    Returns:
        A DataFrame with the frame's index and one float64 column per output;
        the first WARM_UP_BARS bars of each group are NaN.

    Raises:
        ValueError: an unknown output or policy, a missing price under
            ``missing="raise"``, a missing group key or time, times that go
            backwards within a group, a found time column whose stamps do
            not read (or read as a leap second, 23:59:60, which pandas cannot
            hold), indexes that differ.
        KeyError: a column that is not in the frame.
        TypeError: prices that are not numbers, or a generator.
    """
    return measure_frame(frame, outputs, by, high, low, missing, jobs, time, trust_below=trust_below)


def measure_frame(frame, outputs, by, high, low, missing, jobs, time,
                  where: Optional[Callable[[Any, int], str]] = None,
                  trust_below: float = TRUST_BELOW_DB) -> pd.DataFrame:
    """measure, with `where(index, row)` naming a row in its messages."""
    refuse_iterator(frame, "frame")
    if frame is not None and not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame: expected a pandas DataFrame, got {type(frame).__name__}")
    names = output_names(outputs, trusted=True)
    if "trusted" in names:
        from .stream import trust_threshold

        trust_below = trust_threshold(trust_below)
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

    times = _bar_times(frame, time, index, where, {p for p in (high, low) if isinstance(p, str)})
    with _Threads(workers) as threads:
        # The rows group after group, each in row order (None: already so).
        order = _group_order(codes, threads)
        followed = None
        if times is not None:
            back, followed = _adjacent(times, codes, order, threads)
            if back is not None:
                _refuse_backwards(back, order, index, keys, where)
        if bad.any():
            order = _positions(order, h.shape[0])
            order = order[~bad[order]]
            if times is not None:
                _, followed = _adjacent(times, codes, order, threads)
        # A row that another row of its bar follows measures that bar with its
        # own prices: a stream walked over the group gives those; the bars'
        # last rows come from the group's measurement, which every other
        # bar's value depends on.
        revises = followed if followed is not None and followed.any() else None
        rows = order if revises is None else _positions(order, h.shape[0])[~revises]
        values = _measure_groups(h, l, codes, rows, names, threads, trust_below)
    if revises is not None:
        _measure_revisions(h, l, codes, _positions(order, h.shape[0]), revises, names, values, trust_below)
    return pd.DataFrame(values, index=index, columns=names)


class _Threads:
    """The threads of one call (none for one job): numpy's bulk operations
    and the library's calls release the GIL, so they run in parallel."""

    def __init__(self, workers):
        self.workers = workers
        self._pool = ThreadPoolExecutor(max_workers=workers) if workers > 1 else None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self._pool is not None:
            self._pool.shutdown()

    def map(self, function, items):
        items = list(items)
        if self._pool is None or len(items) <= 1:
            return [function(item) for item in items]
        return list(self._pool.map(function, items))

    def spans(self, count):
        """[a, b) ranges that cover range(count): a few per thread, none too
        short to be worth a task."""
        pieces = max(1, min(4 * self.workers, count // _SPAN)) if self._pool is not None else 1
        edges = [count * k // pieces for k in range(pieces + 1)]
        return [(a, b) for a, b in zip(edges[:-1], edges[1:]) if b > a]


# Rows below which splitting a bulk operation costs more than it gains.
_SPAN = 1 << 15


def _positions(order, count):
    return np.arange(count) if order is None else order


def _group_order(codes, threads):
    """The rows group after group, each group in row order; None when the
    rows already come so (the group numbers never decrease)."""
    if not (codes[1:] < codes[:-1]).any():
        return None
    spans = threads.spans(codes.shape[0])
    if len(spans) == 1:
        return np.argsort(codes, kind="stable")
    # Each span of rows sorted on its own thread; then each span's rows of a
    # group go after the group's rows from the spans before it.
    groups = int(codes.max()) + 1

    def sort(bounds):
        a, b = bounds
        return np.argsort(codes[a:b], kind="stable"), np.bincount(codes[a:b], minlength=groups)

    sorted_spans = threads.map(sort, spans)
    counts = np.array([span_counts for _, span_counts in sorted_spans])
    starts = (np.cumsum(counts.ravel(order="F")) - counts.ravel(order="F")).reshape(counts.shape, order="F")
    order = np.empty(codes.shape[0], dtype=np.intp)

    def place(k):
        (a, b), (within, span_counts) = spans[k], sorted_spans[k]
        shift = starts[k] - (np.cumsum(span_counts) - span_counts)
        order[np.repeat(shift, span_counts) + np.arange(b - a)] = within + a

    threads.map(place, range(len(spans)))
    return order


def _adjacent(times, codes, order, threads):
    """Over the rows in `order`: the first place where the next row of the
    same group has an earlier time (None: nowhere), and for each row whether
    the next one is of the same group and bar (it revises that bar)."""
    count = codes.shape[0] if order is None else order.shape[0]
    followed = np.zeros(count, dtype=bool)

    def span(bounds):
        a, b = bounds
        if order is None:
            t, c = times[a:b + 1], codes[a:b + 1]
        else:
            rows = order[a:b + 1]
            t, c = times[rows], codes[rows]
        same = c[1:] == c[:-1]
        followed[a:a + same.shape[0]] = same & (t[1:] == t[:-1])
        back = np.flatnonzero(same & (t[1:] < t[:-1]))
        return a + int(back[0]) if back.size else None

    backs = [p for p in threads.map(span, threads.spans(count)) if p is not None]
    return (min(backs) if backs else None), followed


def _refuse_backwards(place, order, index, keys, where):
    row, before = (place + 1, place) if order is None else (int(order[place + 1]), int(order[place]))
    raise ValueError(f"the time goes backwards at {where(index, row)}{_group_of(keys, row)}: it is before "
                     f"the time at {where(index, before)}; sort the rows by time within each group first "
                     "(e.g. frame.sort_index(kind=\"stable\"), or sort_values on the time column)")


def _measure_groups(h, l, codes, rows, names, threads, trust_below):
    """The chosen outputs for every row (NaN where a row is not in `rows`),
    each group of `rows` measured as one series; `rows` None: every row, in
    groups already."""
    total = h.shape[0]
    count = total if rows is None else rows.shape[0]
    sizes = np.bincount(codes, minlength=int(codes.max()) + 1 if total else 0)
    values = np.empty((total, len(names)), order="F")
    if count < total:
        measured = np.zeros(total, dtype=bool)
        measured[rows] = True
        left_out = np.flatnonzero(~measured)
        sizes -= np.bincount(codes[left_out], minlength=sizes.shape[0])
        values[left_out] = np.nan
    check_bars(int(sizes.max()) if sizes.size else 0)
    starts = np.cumsum(sizes) - sizes
    groups = [(int(a), int(n)) for a, n in zip(starts, sizes) if n > 0]

    # The prices group after group, contiguous.
    if rows is None:
        gh, gl = h, l
    else:
        gh, gl = np.empty(count, dtype=np.float32), np.empty(count, dtype=np.float32)

        def gather(bounds):
            a, b = bounds
            np.take(h, rows[a:b], out=gh[a:b])
            np.take(l, rows[a:b], out=gl[a:b])

        threads.map(gather, threads.spans(count))

    columns = _measure_series(gh, gl, groups, names, threads, trust_below)
    # The warm-up bars of each group, by place: a computed value may equal the mark.
    first = np.arange(WARM_UP_BARS)
    warm_up = (starts[:, None] + first)[first < sizes[:, None]]
    for column in columns:
        column[warm_up] = np.nan

    def place(bounds):
        a, b = bounds
        for j, column in enumerate(columns):
            if rows is None:
                values[a:b, j] = column[a:b]
            else:
                values[rows[a:b], j] = column[a:b]

    threads.map(place, threads.spans(count))
    return values


def _measure_series(gh, gl, groups, names, threads, trust_below):
    """Each output (the trusted series too) over each group's slice of the
    prices, as float32 arrays over the groups' rows, one per output."""
    plain = [name for name in names if name != "trusted"]
    columns = dict(zip(plain, _measure_outputs(gh, gl, groups, plain, threads))) if plain else {}
    if "trusted" in names:
        columns["trusted"] = _measure_trusted(gh, gl, groups, threads, trust_below)
    return [columns[name] for name in names]


def _measure_trusted(gh, gl, groups, threads, trust_below):
    """The trusted series over each group's slice of the prices."""
    from .stream import trusted_pass

    trusted_series = trusted_pass(trust_below)
    out = np.empty(gh.shape[0], dtype=np.float32)

    def run(batch):
        for a, n in batch:
            trusted_series(gh.ctypes.data + 4 * a, gl.ctypes.data + 4 * a, n, out.ctypes.data + 4 * a)

    batches = min(len(groups), 4 * threads.workers)
    threads.map(run, [groups[k::batches] for k in range(batches)])
    return out


def _measure_outputs(gh, gl, groups, names, threads):
    """Each output of OUTPUTS over each group's slice of the prices, as
    float32 arrays over the groups' rows, one per output."""
    selectors = [OUTPUTS[name] for name in names]
    count, address = gh.shape[0], (gh.ctypes.data, gl.ctypes.data)
    stream_pass = _stream_pass() if len(selectors) >= _STREAM_FROM else None
    if stream_pass is not None:
        # One pass gives all ten values of a bar.
        block = np.empty((count, STREAM_VALUES), dtype=np.float32)
        tasks = [(group, None) for group in groups]

        def run(batch):
            for (a, n), _ in batch:
                stream_pass(address[0] + 4 * a, address[1] + 4 * a, n, block.ctypes.data + 4 * STREAM_VALUES * a)

        columns = [block[:, selector - 1] for selector in selectors]
    else:
        out = np.empty((len(selectors), count), dtype=np.float32)
        # Pre-filled where each call writes first, so that a call that did not
        # run shows: every call that runs marks its first bar.
        firsts = np.array([a for a, _ in groups], dtype=np.int64)
        out[:, firsts] = np.nan
        # With fewer groups than threads, each output of a group is a task too.
        split = len(groups) < threads.workers and len(selectors) > 1
        tasks = [(g, [(j, s)]) for g in groups for j, s in enumerate(selectors)] if split else [
            (g, list(enumerate(selectors))) for g in groups]

        def run(batch):
            for (a, n), chosen in batch:
                for j, selector in chosen:
                    at = (address[0] + 4 * a, address[1] + 4 * a, selector, n, out.ctypes.data + 4 * (j * count + a))
                    if not cycle_period_with_work(*at):
                        cycle_period_at(*at)

        columns = list(out)
    # A few batches per thread (interleaved, so alike in size): one task per
    # group would cost more than a short group's call.
    batches = min(len(tasks), 4 * threads.workers)
    threads.map(run, [tasks[k::batches] for k in range(batches)])
    if stream_pass is None:
        unmarked = out[:, firsts].view(np.uint32) != NO_VALUE_BITS
        if unmarked.any():
            raise memory_error(groups[int(np.argmax(unmarked.any(axis=0)))][1])
    return columns


# From this many outputs on, one stream pass over a group (all ten values)
# costs less than a batch call per output.
_STREAM_FROM = 3


def _stream_pass():
    """The stream's pass over a series, or None when its library is absent
    (the batch calls give the same values)."""
    from .stream import block_pass

    try:
        return block_pass()
    except ImportError:
        return None


def _measure_revisions(h, l, codes, order, revises, names, values, trust_below):
    """The values of each row that a later row of its bar revises, from a
    stream walked over its group's bars."""
    from .stream import Stream

    followed = revises
    starts = np.flatnonzero(np.append(True, codes[order][1:] != codes[order][:-1]))
    for a, b in zip(starts, np.append(starts[1:], order.shape[0])):
        if not followed[a:b].any():
            continue
        stream, p = Stream(missing="keep", trusted="trusted" in names, trust_below=trust_below), a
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
        return frame[usual_price_column(frame.columns, name, f"pass {name}= the column to use")], frame.index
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
        codes = _factorize(keys)
    if codes.shape[0] and codes.min() < 0:
        raise ValueError(f"the group key is missing at {where(index, int(np.argmax(codes < 0)))}")
    return codes


def _factorize(keys):
    """pd.factorize's codes, with NaN and the like as -1.

    A column of text holds few distinct objects, each on many rows (read_csv
    makes one per distinct text, and a column built by repeating keys
    repeats them): numbering the rows by their object's address, then those
    objects by value, gives the same numbers as hashing every row's text, in
    a tenth of the time."""
    values = keys.to_numpy() if keys.dtype == object else None
    if values is None or values.shape[0] < _SPAN or sys.implementation.name != "cpython":
        return pd.factorize(keys, sort=False, size_hint=_FEW)[0]
    values = np.ascontiguousarray(values)  # holds the objects while their addresses are used
    addresses = np.frombuffer((ctypes.c_ssize_t * values.shape[0]).from_address(values.ctypes.data), dtype=np.intp)
    by_address, distinct = pd.factorize(addresses, sort=False, size_hint=_FEW)
    objects = np.empty(distinct.shape[0], dtype=object)
    for k, address in enumerate(distinct.tolist()):
        objects[k] = ctypes.cast(address, ctypes.py_object).value
    # Objects in the order of their first row, so the numbers follow the
    # keys' first rows as pd.factorize's do.
    return pd.factorize(objects, sort=False, size_hint=_FEW)[0][by_address]


# A first guess at the number of groups, for hash tables that grow as needed
# (pandas starts with one place per row otherwise).
_FEW = 1 << 10


def _group_of(keys, row):
    if keys is None:
        return ""
    return f", group {tuple(keys.iloc[row]) if isinstance(keys, pd.DataFrame) else keys.iloc[row]!r}"


def _is_time_like(values):
    dtype = getattr(values, "dtype", None)
    return dtype is not None and (pd.api.types.is_datetime64_any_dtype(dtype) or
                                  pd.api.types.is_timedelta64_dtype(dtype) or isinstance(dtype, pd.PeriodDtype))


def _time_of_day_texts(values, name):
    """A time-of-day column as text. pd.read_csv reads 093000 and 000000 as
    the numbers 93000 and 0: their zeros are put back (hhmmss) where the
    column says so; a column of numbers that could be hhmm or hhmmss is
    refused."""
    if not pd.api.types.is_integer_dtype(values.dtype) or pd.api.types.is_bool_dtype(values.dtype) \
            or values.isna().any() or len(values) == 0:
        return values.astype(str)
    numbers = np.asarray(values, dtype=np.int64)
    if numbers.size and (numbers.max() > 2359 or not numbers.any()):
        return pd.Series([f"{n:06d}" for n in numbers], index=values.index)
    raise ValueError(f"column {name!r}: times of day read as numbers could be hhmm or hhmmss; read the "
                     f"column as text (pd.read_csv(..., dtype={{{name!r}: str}})) or pass time=")


def _bar_times(frame, time, index, where, prices=()):
    """The bar times as numbers that order as the times do, or None when
    the rows carry none."""
    if time is None:
        if not _is_time_like(index):
            # The time column as the host finds it, read as the host reads it.
            found = None if frame is None else find_time_columns(list(frame.columns), prices)
            if found is None:
                return None
            values = frame[found[0]]
            if _is_time_like(values) or (len(found) == 1 and pd.api.types.is_numeric_dtype(values.dtype)
                                         and not pd.api.types.is_bool_dtype(values.dtype)):
                return _bar_times(frame, found[0], index, where)
            missing = np.asarray(pd.isna(values))
            if missing.any():
                raise ValueError(f"the time is missing at {where(index, int(np.argmax(missing)))}, "
                                 f"column {found[0]!r}")
            texts = values.astype(str)
            if len(found) == 2:
                texts = texts + " " + _time_of_day_texts(frame[found[1]], found[1])
            return read_stamps(texts.to_numpy(), lambda row: f"{where(index, row)}, column {found[0]!r}")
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
