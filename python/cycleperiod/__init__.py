"""The dominant cycle period of price series, bar by bar.

A thin layer over the cycleperiod shared library, loaded with ctypes. The
library is looked for, in this order: at the path in the environment
variable CYCLEPERIOD_LIBRARY; beside this module; on the system's library
path.

    >>> import cycleperiod
    >>> period = cycleperiod.cycle_period(df["High"], df["Low"])
    >>> everything = cycleperiod.cycle_periods(df["High"], df["Low"])

The calls release the GIL while the library computes (ctypes does so for
every foreign call), so several threads can compute series in parallel.
"""

import ctypes

import numpy as np

from ._loading import load_library

__all__ = ["OUTPUTS", "WARM_UP_BARS", "Stream", "cycle_period", "cycle_periods", "library_path", "measure"]
__version__ = "0.2.0"

#: The series the library computes, by name, with the library's selector.
OUTPUTS = {
    "smooth_period": 1,
    "in_phase": 2,
    "quadrature": 3,
    "snr": 4,
    "inst_period": 5,
    "delta_phase": 6,
    "phase": 7,
    "phase_ratio": 8,
    "abs_phase_ratio": 9,
    "phase_angle": 10,
}

#: The first bars of every series, which get no value (NaN here).
WARM_UP_BARS = 7

_NO_VALUE_BITS = 0x7F7FC99E     # the library's mark of a bar without a value (3.4e38)
_MAX_BARS = 2**31 - 1           # the library counts bars in a signed 32-bit integer


def _load():
    path, library = load_library("cycleperiod", "CYCLEPERIOD_LIBRARY")
    function = library.CyclePeriod
    pointer = ctypes.POINTER(ctypes.c_float)
    function.argtypes = [pointer, pointer, ctypes.c_int32, ctypes.c_int32, pointer]
    function.restype = None
    return path, library, function


library_path, _library, _cycle_period = _load()


def _refuse_iterator(values, name):
    # A generator (or any iterator) would be read as one object, or used up.
    if hasattr(values, "__next__") and hasattr(values, "__iter__"):
        raise TypeError(f"{name} is a generator or iterator: pass the data itself "
                        f"(a list, an array, a Series or a DataFrame), e.g. list({name})")


def _checked(values, name):
    _refuse_iterator(values, name)
    try:
        array = np.asarray(values)
    except Exception as error:  # e.g. ragged nested sequences
        raise TypeError(f"{name}: not an array of prices ({error})") from None
    if array.ndim != 1:
        raise ValueError(f"{name}: expected a one-dimensional series, got {array.ndim} dimensions")
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name}: prices must be numbers, got {array.dtype}")
    return array


def _index_of(values):
    return getattr(values, "index", None) if type(values).__module__.startswith("pandas") else None


def _compute(high, low, selector):
    bars = high.shape[0]
    # Pre-filled, so that an untouched array shows and is never returned.
    result = np.full(bars, np.nan, dtype=np.float32)
    pointer = ctypes.POINTER(ctypes.c_float)
    _cycle_period(
        high.ctypes.data_as(pointer),
        low.ctypes.data_as(pointer),
        selector,
        bars,
        result.ctypes.data_as(pointer),
    )
    # Every call that runs marks bar 0; the library leaves the array as it
    # was when it cannot obtain its work memory.
    if bars > 0 and result[:1].view(np.uint32)[0] != _NO_VALUE_BITS:
        raise MemoryError(
            f"the cycleperiod library could not obtain its work memory for {bars} bars "
            "(88 bytes a bar)"
        )
    values = result.astype(np.float64)
    # The warm-up bars, by place: a computed value may equal the mark.
    values[:WARM_UP_BARS] = np.nan
    return values


def _inputs(high, low):
    h, l = _checked(high, "high"), _checked(low, "low")
    if h.shape[0] != l.shape[0]:
        raise ValueError(f"high and low differ in length: {h.shape[0]} and {l.shape[0]} bars")
    if h.shape[0] > _MAX_BARS:
        raise ValueError(f"{h.shape[0]} bars: the library takes at most {_MAX_BARS} bars in one call")
    # Rounded to single precision, as the library takes them.
    return np.ascontiguousarray(h, dtype=np.float32), np.ascontiguousarray(l, dtype=np.float32)


def cycle_period(high, low, output="smooth_period"):
    """One series of the cycle measurement, one value per bar.

    high, low: the bars' upper and lower prices, oldest first; any arrays or
    sequences numpy can convert, or pandas Series. They are rounded to single
    precision, as the library takes them.
    output: one of the names in OUTPUTS.

    Returns a float64 numpy array, or a pandas Series with the index of
    `high` when `high` is one. Bars without a value (the first seven) are NaN.
    Raises MemoryError when the library cannot obtain its work memory (88
    bytes a bar).
    """
    if output not in OUTPUTS:
        raise ValueError(f"unknown output {output!r}; the outputs are: {', '.join(OUTPUTS)}")
    h, l = _inputs(high, low)
    values = _compute(h, l, OUTPUTS[output])
    index = _index_of(high)
    if index is not None:
        import pandas as pd

        return pd.Series(values, index=index, name=output)
    return values


def cycle_periods(high, low):
    """All ten series of the cycle measurement.

    Returns a pandas DataFrame (with the index of `high` when it is a
    Series) when pandas is installed, otherwise a dict of float64 arrays by
    output name.
    """
    h, l = _inputs(high, low)
    columns = {name: _compute(h, l, selector) for name, selector in OUTPUTS.items()}
    try:
        import pandas as pd
    except ImportError:
        return columns
    return pd.DataFrame(columns, index=_index_of(high))

from .stream import Stream  # noqa: E402,F401  (after OUTPUTS, which it uses)

try:  # after the names that measure uses
    from .measure import measure  # noqa: E402
except ModuleNotFoundError as absent:  # measure needs pandas; the rest does not
    if absent.name != "pandas":
        raise
