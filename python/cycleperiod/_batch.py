"""The batch calls over the cycleperiod library: cycle_period, cycle_periods."""

from __future__ import annotations

import ctypes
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


#: Where the cycleperiod library was loaded from.
library_path: str
library_path, _cycle_period, cycle_period_at = _load()


def memory_error(bars: int) -> MemoryError:
    """The library left its output as it was: it could not obtain its work memory."""
    return MemoryError(f"the cycleperiod library could not obtain its work memory for {bars} bars "
                       "(88 bytes a bar)")


def compute(high: np.ndarray, low: np.ndarray, selector: int) -> np.ndarray:
    """One series over contiguous single-precision prices, as float64 with
    NaN on the warm-up bars."""
    bars = high.shape[0]
    # Pre-filled, so that an untouched array shows and is never returned.
    result = np.full(bars, np.nan, dtype=np.float32)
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
