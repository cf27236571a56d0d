"""The batch calls over the cycleperiod library: cycle_period, cycle_periods."""

from __future__ import annotations

import ctypes
import threading
from typing import TYPE_CHECKING, Any, Dict, Optional, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike

from ._common import SKIP_OR_KEEP, check_missing, first_missing, output_name, paired_prices
from ._loading import load_library
from ._tables import NO_VALUE_BITS, OUTPUTS, WARM_UP_BARS

#: The trust rule's threshold unless one is given, in decibels.
TRUST_BELOW_DB = 12.0

if TYPE_CHECKING:
    import pandas as pd

_FLOATS = ctypes.POINTER(ctypes.c_float)


def _load():
    path, library = load_library("cycleperiod", "CYCLEPERIOD_LIBRARY")
    function = library.CyclePeriod
    function.argtypes = [_FLOATS, _FLOATS, ctypes.c_int32, ctypes.c_int32, _FLOATS]
    function.restype = None
    # The same function taking the arrays' addresses as integers, for the
    # callers that make one call per group of rows (a pointer object per
    # argument would cost as much as a short group's measurement).
    at = library["CyclePeriod"]
    at.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p]
    at.restype = None
    return path, function, at


def _load_with_work():
    """CyclePeriodWorkBytes and CyclePeriodWithWork, taking addresses as
    integers, from the stream library; None when it cannot be loaded (the
    batch library gives the same values)."""
    try:
        _, library = load_library("cycleperiod_stream", "CYCLEPERIOD_STREAM_LIBRARY")
        work_bytes, with_work = library.CyclePeriodWorkBytes, library.CyclePeriodWithWork
    except (ImportError, AttributeError):
        return None
    work_bytes.argtypes, work_bytes.restype = [ctypes.c_int32], ctypes.c_int64
    with_work.argtypes = [ctypes.c_void_p] * 2 + [ctypes.c_int32] * 2 + [ctypes.c_void_p] * 2 + [ctypes.c_int64]
    with_work.restype = ctypes.c_int32
    return work_bytes, with_work


#: Where the cycleperiod library was loaded from.
library_path: str
library_path, _cycle_period, cycle_period_at = _load()
_with_work = _load_with_work()

#: The largest work buffer a thread keeps between calls (about 760,000 bars);
#: a longer series gets one for its call alone.
KEEP_WORK_BYTES = 64 << 20


class _Work(threading.local):
    """Each thread's work memory, kept from call to call: memory obtained
    afresh for every call is new pages to the system, and faulting them in
    costs about as much as the measurement itself (more on some machines)."""

    def __init__(self) -> None:
        self.buffer = np.empty(0, dtype=np.float64)
        self.address, self.size = self.buffer.ctypes.data, 0

    def of(self, bytes_needed: int, bars: int) -> Tuple[int, int, np.ndarray]:
        """The address and size of a buffer of at least `bytes_needed`
        bytes, aligned for doubles, and the buffer itself."""
        if self.size >= bytes_needed:
            return self.address, self.size, self.buffer
        try:
            buffer = np.empty(-(-bytes_needed // 8), dtype=np.float64)
        except MemoryError:
            raise memory_error(bars) from None
        if bytes_needed <= KEEP_WORK_BYTES:
            self.buffer, self.address, self.size = buffer, buffer.ctypes.data, buffer.nbytes
        return buffer.ctypes.data, buffer.nbytes, buffer


_work = _Work()


def memory_error(bars: int) -> MemoryError:
    """The library left its output as it was: it could not obtain its work memory."""
    return MemoryError(f"the cycleperiod library could not obtain its work memory for {bars} bars "
                       "(88 bytes a bar)")


def cycle_period_with_work(high: int, low: int, selector: int, bars: int, result: int) -> bool:
    """CyclePeriod over arrays given by their addresses, with this thread's
    work buffer; False when the stream library is absent and nothing was
    done."""
    if _with_work is None:
        return False
    work_bytes, with_work = _with_work
    # The buffer itself is held until the call returns.
    address, size, _buffer = _work.of(work_bytes(bars), bars)
    code = with_work(high, low, selector, bars, result, address, size)
    if code != 0:  # the buffer is sized and placed as the library asks
        raise RuntimeError(f"cycleperiod: CyclePeriodWithWork refused its work memory (code {code})")
    return True


def compute(high: np.ndarray, low: np.ndarray, selector: int) -> np.ndarray:
    """One series over contiguous single-precision prices, as float64 with
    NaN on the warm-up bars."""
    bars = high.shape[0]
    result = np.empty(bars, dtype=np.float32)
    if not cycle_period_with_work(high.ctypes.data, low.ctypes.data, selector, bars, result.ctypes.data):
        # Pre-filled, so that an untouched array shows and is never returned.
        result.fill(np.nan)
        _cycle_period(high.ctypes.data_as(_FLOATS), low.ctypes.data_as(_FLOATS), selector, bars,
                      result.ctypes.data_as(_FLOATS))
    # Every call that runs marks bar 0; the library leaves the array as it
    # was when it cannot obtain its work memory.
    if bars > 0 and result[:1].view(np.uint32)[0] != NO_VALUE_BITS:
        raise memory_error(bars)
    values = result.astype(np.float64)
    # The warm-up bars, by place: a computed value may equal the mark.
    values[:WARM_UP_BARS] = np.nan
    return values


def _prepared(high: ArrayLike, low: ArrayLike, missing: str) -> Tuple[np.ndarray, np.ndarray, Optional[np.ndarray], Any, int]:
    """The prices to measure, the bars they stand for (None: every bar), the
    index of the result and its length."""
    check_missing(missing)
    h, l, h_mask, l_mask, index, bad = paired_prices(high, low)
    kept, bars = None, h.shape[0]
    if bad.any():
        if missing == "raise":
            raise ValueError(f"{first_missing(bad, h, l, h_mask, l_mask, index)}: {SKIP_OR_KEEP}")
        if missing == "skip":
            kept = np.flatnonzero(~bad)
            h, l = h[kept], l[kept]
        else:  # keep: what was given as missing is NaN to the library (in a copy)
            h = h if h_mask is None else np.where(h_mask, np.float32(np.nan), h)
            l = l if l_mask is None else np.where(l_mask, np.float32(np.nan), l)
    return h, l, kept, index, bars


def _placed(values: np.ndarray, kept: Optional[np.ndarray], bars: int) -> np.ndarray:
    if kept is None:
        return values
    placed = np.full(bars, np.nan)
    placed[kept] = values
    return placed


def _trusted(h: np.ndarray, l: np.ndarray, trust_below: float) -> np.ndarray:
    from .stream import trusted_over

    return trusted_over(h, l, trust_below)


def cycle_period(high: ArrayLike, low: ArrayLike, output: str = "smooth_period", *,
                 missing: str = "raise", trust_below: float = TRUST_BELOW_DB) -> Union[np.ndarray, pd.Series]:
    """One series of the cycle measurement, one value per bar.

    Args:
        high: the bars' upper prices, oldest first: an array, a sequence or a
            pandas Series of numbers (floats, integers, nullable Float64 or
            Int64, or objects that are all numbers). Rounded to single
            precision, as the library takes them: a price beyond its range is
            infinite, one too small rounds to zero or a subnormal.
        low: the bars' lower prices, in the same order. When both are Series,
            their indexes must be equal (they are paired by label).
        output: the series, by a name in OUTPUTS, in any case, with ``-`` or
            ``_`` (``"smooth_period"``, ``"smooth-period"``, ``"SNR"``), or
            ``"trusted"``: 1.0 where the bar's cycle is to be trusted, 0.0
            where not (the rule is in the guide to reading the results;
            computed by the stream library).
        missing: what to do with a bar whose high or low is missing (NaN,
            ``pd.NA``, ``None``, masked) or infinite: ``"raise"`` (the default)
            names the first one; ``"skip"`` leaves such bars out (the others are
            measured as if they were not there) and gives them NaN; ``"keep"``
            takes them as they come, as the C function does (one NaN then
            spoils every later value).
        trust_below: the trust rule's threshold, in decibels (for
            ``"trusted"`` only).

    Returns:
        A float64 numpy array, or a pandas Series named after the output with
        the index of ``high`` when ``high`` is a Series. The first
        WARM_UP_BARS measured bars are NaN.

    Raises:
        ValueError: an unknown output or missing policy, lengths that differ,
            indexes that differ, a missing price under ``missing="raise"``, or
            more than 2**31 - 1 bars.
        TypeError: prices that are not numbers (booleans and strings
            included), or a generator.
        MemoryError: the library could not obtain its work memory (88 bytes a
            bar).
    """
    name = output_name(output, trusted=True)
    h, l, kept, index, bars = _prepared(high, low, missing)
    values = _placed(_trusted(h, l, trust_below) if name == "trusted" else compute(h, l, OUTPUTS[name]),
                     kept, bars)
    if index is not None:
        import pandas as pd

        return pd.Series(values, index=index, name=name)
    return values


def cycle_periods(high: ArrayLike, low: ArrayLike, *, missing: str = "raise", trusted: bool = False,
                  trust_below: float = TRUST_BELOW_DB) -> Union[pd.DataFrame, Dict[str, np.ndarray]]:
    """All ten series of the cycle measurement.

    Takes ``high``, ``low``, ``missing`` and ``trust_below`` as cycle_period
    does; with ``trusted=True`` the result also holds ``"trusted"``, after
    the ten.

    Returns:
        A pandas DataFrame with one float64 column per name in OUTPUTS (and
        "trusted" when asked for; with the index of ``high`` when it is a
        Series) when pandas is installed, otherwise a dict of float64 arrays
        by output name.

    Raises:
        As cycle_period.
    """
    h, l, kept, index, bars = _prepared(high, low, missing)
    columns = {name: _placed(compute(h, l, selector), kept, bars) for name, selector in OUTPUTS.items()}
    if trusted:
        columns["trusted"] = _placed(_trusted(h, l, trust_below), kept, bars)
    try:
        import pandas as pd
    except ImportError:
        return columns
    return pd.DataFrame(columns, index=index)
