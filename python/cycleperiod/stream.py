"""The cycle measurement one bar at a time.

A thin layer over the cycleperiod_stream shared library, loaded with ctypes
when the first stream is made. The library is looked for, in this order: at
the path in the environment variable CYCLEPERIOD_STREAM_LIBRARY; beside this
module; on the system's library path.

    >>> import pickle
    >>> import cycleperiod
    >>> high = [101.0 + (k * 7) % 13 for k in range(200)]
    >>> low = [h - 2.5 for h in high]
    >>> stream = cycleperiod.Stream.from_history(high, low)
    >>> bar = stream.push(101.5, 99.75)       # a new bar: its ten values
    >>> bar = stream.revise(102.0, 99.75)     # the same bar, its prices changed
    >>> block = stream.push_many([103.0, 104.5], [100.0, 101.25])
    >>> copy = pickle.loads(pickle.dumps(stream))
    >>> print(len(copy), copy.push(104.0, 101.0) == stream.push(104.0, 101.0))
    203 True

Every value is, bit for bit, what cycle_periods gives for that bar over the
same history (after revisions, over the final prices). A stream pickles
through its image, which loads on any platform.
"""

from __future__ import annotations

import ctypes
import math
from typing import TYPE_CHECKING, Any, Dict, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from ._common import MAX_BARS, check_missing, first_missing, paired_prices, price
from ._batch import TRUST_BELOW_DB
from ._loading import load_library
from ._tables import OUTPUTS, STREAM_CODES, STREAM_VALUES, WARM_UP_BARS

if TYPE_CHECKING:
    import pandas as pd

__all__ = ["Stream", "TRUST_BELOW_DB"]



#: The missing-bar policies of a stream.
STREAM_MISSING = ("raise", "keep")

# Python's exception class for each of the library's error codes; the text
# is the library's own.
_KINDS = {STREAM_CODES["ERROR_FULL"]: OverflowError, STREAM_CODES["ERROR_MEMORY"]: MemoryError}
_OK = STREAM_CODES["OK"]
_TRAILING = STREAM_CODES["ERROR_IMAGE_TRAILING"]
_NO_TRUST = STREAM_CODES["ERROR_NO_TRUST"]
_FLOATS = ctypes.POINTER(ctypes.c_float)

_library = None
library_path: Optional[str] = None  # where the stream library was loaded from, once it is


def _load():
    global _library, library_path
    if _library is not None:
        return _library
    path, library = load_library("cycleperiod_stream", "CYCLEPERIOD_STREAM_LIBRARY")
    handle = ctypes.c_void_p
    signatures = {
        "CyclePeriodStreamCreate": ([], handle),
        "CyclePeriodStreamFree": ([handle], None),
        "CyclePeriodStreamPush": ([handle, ctypes.c_float, ctypes.c_float, _FLOATS], ctypes.c_int32),
        "CyclePeriodStreamRevise": ([handle, ctypes.c_float, ctypes.c_float, _FLOATS], ctypes.c_int32),
        "CyclePeriodStreamPushBars": ([handle, _FLOATS, _FLOATS, ctypes.c_int32, _FLOATS], ctypes.c_int32),
        "CyclePeriodStreamBars": ([handle], ctypes.c_int64),
        "CyclePeriodStreamSave": ([handle, ctypes.c_void_p, ctypes.c_int32], ctypes.c_int32),
        "CyclePeriodStreamLoad": ([ctypes.c_char_p, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)], handle),
        "CyclePeriodStreamErrorText": ([ctypes.c_int32], ctypes.c_char_p),
        "CyclePeriodTrusted": ([_FLOATS, _FLOATS, ctypes.c_int32, ctypes.c_double, _FLOATS], ctypes.c_int32),
        "CyclePeriodStreamSetTrustBelow": ([handle, ctypes.c_double], ctypes.c_int32),
        "CyclePeriodStreamTrusted": ([handle, _FLOATS], ctypes.c_int32),
        "CyclePeriodStreamPushBarsTrusted": ([handle, _FLOATS, _FLOATS, ctypes.c_int32, _FLOATS, _FLOATS],
                                             ctypes.c_int32),
    }
    for name, (arguments, result) in signatures.items():
        function = getattr(library, name)
        function.argtypes, function.restype = arguments, result
    _library, library_path = library, path
    return library


def block_pass():
    """A function that measures one series of bars in a stream of its own:
    (high, low, count, values) as integer addresses of float32 arrays, values
    count x 10, bar-major; for measure, which makes one such pass per group.

    Raises ImportError when the stream library cannot be loaded."""
    library = _load()
    # PushBars again, taking addresses as integers: a pointer object per
    # argument would cost as much as a short group's pass.
    push_bars = library["CyclePeriodStreamPushBars"]
    push_bars.argtypes = [ctypes.c_void_p] * 3 + [ctypes.c_int32, ctypes.c_void_p]
    push_bars.restype = ctypes.c_int32
    create, free = library.CyclePeriodStreamCreate, library.CyclePeriodStreamFree

    def measure_series(high: int, low: int, count: int, values: int) -> None:
        handle = create()
        if not handle:
            raise _error(STREAM_CODES["ERROR_MEMORY"])
        try:
            code = push_bars(handle, high, low, count, values)
        finally:
            free(handle)
        if code != _OK:
            raise _error(code)

    return measure_series


def trusted_pass(trust_below: float):
    """A function that gives the trusted series of one series of bars:
    (high, low, count, trusted) as integer addresses of float32 arrays; for
    measure, which makes one such pass per group.

    Raises ImportError when the stream library cannot be loaded."""
    threshold = trust_threshold(trust_below)
    trusted = _load()["CyclePeriodTrusted"]
    trusted.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_double, ctypes.c_void_p]
    trusted.restype = ctypes.c_int32

    def trusted_series(high: int, low: int, count: int, out: int) -> None:
        code = trusted(high, low, count, threshold, out)
        if code != _OK:
            raise _error(code)

    return trusted_series


def trusted_over(high: np.ndarray, low: np.ndarray, trust_below: float) -> np.ndarray:
    """The trusted series over contiguous single-precision prices: 1.0 or
    0.0, NaN on the warm-up bars."""
    threshold = trust_threshold(trust_below)
    out = np.empty(high.shape[0], dtype=np.float32)
    code = _load().CyclePeriodTrusted(high.ctypes.data_as(_FLOATS), low.ctypes.data_as(_FLOATS), high.shape[0],
                                      threshold, out.ctypes.data_as(_FLOATS))
    if code != _OK:
        raise _error(code)
    values = out.astype(np.float64)
    values[:WARM_UP_BARS] = np.nan
    return values


def trust_threshold(trust_below: Any) -> float:
    """The trust threshold in decibels, checked: a finite number."""
    if isinstance(trust_below, bool) or not isinstance(trust_below, (int, float, np.integer, np.floating)):
        raise TypeError(f"trust_below is {trust_below!r}: give a number of decibels")
    value = float(trust_below)
    if not math.isfinite(value):
        raise ValueError(f"trust_below is {value}: give a finite number of decibels")
    return value


def _error(code: int) -> Exception:
    text = _load().CyclePeriodStreamErrorText(code).decode("utf-8", "replace")
    kind = _KINDS.get(code, ValueError if code in STREAM_CODES.values() else RuntimeError)
    return kind(f"cycleperiod stream: {text}")


def _unpickle(image: bytes, missing: str, trusted: bool = False) -> Stream:
    return Stream.load(image, missing=missing, trusted=trusted)


class Stream:
    """The measurement's state after the bars given so far.

    push(high, low) appends a bar, revise(high, low) replaces the newest
    one; both return the bar's ten values as a dict by the names in OUTPUTS
    (NaN on the first WARM_UP_BARS bars). push_many(high, low) appends a
    block of bars in one call. Prices are rounded to single precision, as
    the library takes them. len(stream) is the number of bars pushed.

    Args:
        missing: ``"raise"`` (the default) refuses a missing (NaN, ``None``,
            ``pd.NA``) or infinite price with ValueError, leaving the stream
            as it was: such a price would spoil every later value of the
            stream. ``"keep"`` takes it as it comes, as the C functions do.
        trusted: when True, each bar's values also hold ``"trusted"``: 1.0
            where its cycle is to be trusted, 0.0 where not (NaN on the
            warm-up bars), as cycle_period(..., "trusted") gives it. Only
            such a stream runs the trust rule (the others do no work for it).
        trust_below: the trust rule's threshold in decibels
            (TRUST_BELOW_DB by default); a loaded stream keeps its image's.

    Raises:
        MemoryError: no memory for a stream.
        ImportError: the stream library cannot be loaded (the message names
            every place tried).
    """

    def __init__(self, *, missing: str = "raise", trusted: bool = False,
                 trust_below: float = TRUST_BELOW_DB) -> None:
        self._missing = check_missing(missing, STREAM_MISSING)
        threshold = trust_threshold(trust_below)
        self._library = _load()
        self._handle = self._library.CyclePeriodStreamCreate()
        if not self._handle:
            raise _error(STREAM_CODES["ERROR_MEMORY"])
        if trusted:  # else the stream does no work for the trust rule
            self._library.CyclePeriodStreamSetTrustBelow(self._handle, threshold)
        self._count = 0
        self._trusted = bool(trusted)
        self._values = (ctypes.c_float * STREAM_VALUES)()

    @classmethod
    def load(cls, image: Union[bytes, bytearray, memoryview], *, missing: str = "raise",
             trusted: bool = False) -> Stream:
        """A stream from the bytes that save() gave, here or on any platform
        (an image of format version 1 too). With ``trusted``, a stream whose
        image is of one made without it (or of format version 1) starts the
        trust rule now, at TRUST_BELOW_DB, with an empty history; one made
        with it keeps its threshold and history.

        Raises:
            ValueError: the bytes are not one whole, intact image of this
                library's format version (the message says which).
            MemoryError: no memory for a stream.
        """
        check_missing(missing, STREAM_MISSING)
        view = memoryview(image)
        if view.nbytes > MAX_BARS:  # past what the C interface counts: it cannot be one image
            raise _error(_TRAILING)
        image = view.tobytes()
        library = _load()
        error = ctypes.c_int32(1)
        handle = library.CyclePeriodStreamLoad(image, len(image), ctypes.byref(error))
        if not handle:
            raise _error(error.value)
        stream = cls.__new__(cls)
        stream._missing, stream._library, stream._handle = missing, library, handle
        stream._count = library.CyclePeriodStreamBars(handle)
        stream._trusted = bool(trusted)
        if trusted and library.CyclePeriodStreamTrusted(handle, ctypes.byref(ctypes.c_float())) == _NO_TRUST:
            library.CyclePeriodStreamSetTrustBelow(handle, TRUST_BELOW_DB)
        stream._values = (ctypes.c_float * STREAM_VALUES)()
        return stream

    @classmethod
    def from_history(cls, high: ArrayLike, low: ArrayLike, *, missing: str = "raise", trusted: bool = False,
                     trust_below: float = TRUST_BELOW_DB) -> Stream:
        """A stream that has been given every bar of high and low, oldest first.

        Takes the prices as push_many does, in one call, without computing
        the values of the history's bars.
        """
        stream = cls(missing=missing, trusted=trusted, trust_below=trust_below)
        stream._push_block(high, low, None)
        return stream

    def push(self, high: float, low: float) -> Dict[str, float]:
        """Appends a bar; returns its ten values by output name.

        Raises:
            ValueError: a missing or infinite price on a stream made with
                ``missing="raise"``.
            TypeError: a price that is not a number (a string or a boolean).
            OverflowError: the stream already holds 2**63 - 1 bars.
        """
        return self._bar(self._library.CyclePeriodStreamPush, high, low, 1)

    def revise(self, high: float, low: float) -> Dict[str, float]:
        """Replaces the newest bar's prices; returns its ten values again.

        Raises:
            ValueError: no bar has been pushed yet, or a missing or infinite
                price on a stream made with ``missing="raise"``.
            TypeError: a price that is not a number.
        """
        return self._bar(self._library.CyclePeriodStreamRevise, high, low, 0)

    def push_many(self, high: ArrayLike, low: ArrayLike) -> Union[pd.DataFrame, Dict[str, np.ndarray]]:
        """Appends a block of bars in one call; returns their values.

        The call is all or nothing: on any error no bar is taken.

        Args:
            high, low: the new bars' prices, oldest first, as cycle_period
                takes them (Series are paired by label). The block holds new
                bars only: to change the newest bar, call revise.

        Returns:
            A pandas DataFrame with one float64 column per name in OUTPUTS,
            one row per bar (with the index of ``high`` when it is a Series),
            when pandas is installed; otherwise a dict of float64 arrays. Bars
            among the stream's first WARM_UP_BARS are NaN.

        Raises:
            ValueError: lengths that differ, or a missing or infinite price on
                a stream made with ``missing="raise"``, or more than 2**31 - 1
                bars in one call.
            TypeError: prices that are not numbers.
            OverflowError: the block would pass the stream's 2**63 - 1 bars.
        """
        first = self._count
        values, index, trusted = self._push_block(high, low, np.empty(0, dtype=np.float32))
        columns = values.astype(np.float64)
        columns[: max(0, WARM_UP_BARS - first)] = np.nan
        by_name = {name: columns[:, selector - 1] for name, selector in OUTPUTS.items()}
        if trusted is not None:
            by_name["trusted"] = trusted.astype(np.float64)
            by_name["trusted"][: max(0, WARM_UP_BARS - first)] = np.nan
        try:
            import pandas as pd
        except ImportError:
            return by_name
        return pd.DataFrame(by_name, index=index)

    def save(self) -> bytes:
        """The stream's image: bytes that Stream.load turns back into it."""
        size = self._library.CyclePeriodStreamSave(self._handle, None, 0)
        if size < 0:
            raise _error(size)
        image = ctypes.create_string_buffer(size)
        written = self._library.CyclePeriodStreamSave(self._handle, image, size)
        if written < 0:
            raise _error(written)
        return image.raw[:written]

    @property
    def missing(self) -> str:
        """The stream's missing-bar policy: "raise" or "keep"."""
        return self._missing

    def __len__(self) -> int:
        return self._count

    def __reduce__(self):
        return (_unpickle, (self.save(), self._missing, self._trusted))

    def __repr__(self) -> str:
        return f"<cycleperiod.Stream of {self._count} bars>"

    def __del__(self) -> None:
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            self._library.CyclePeriodStreamFree(handle)

    def _bar(self, function, high: Any, low: Any, added: int) -> Dict[str, float]:
        h, l = price(high, "high"), price(low, "low")
        if self._missing == "raise" and not (math.isfinite(h) and math.isfinite(l)):
            which = "high" if not math.isfinite(h) else "low"
            raise ValueError(f"{which} is {h if which == 'high' else l}: a missing or infinite price would "
                             "spoil every later value of the stream; the stream is unchanged (make it with "
                             "missing=\"keep\" to take such prices as they come)")
        code = function(self._handle, h, l, self._values)
        if code != _OK:
            raise _error(code)
        self._count += added
        names = list(OUTPUTS) + (["trusted"] if self._trusted else [])
        if self._count <= WARM_UP_BARS:
            return {name: math.nan for name in names}
        values = {name: float(self._values[selector - 1]) for name, selector in OUTPUTS.items()}
        if self._trusted:
            trusted = ctypes.c_float()
            code = self._library.CyclePeriodStreamTrusted(self._handle, ctypes.byref(trusted))
            if code != _OK:
                raise _error(code)
            values["trusted"] = float(trusted.value)
        return values

    def _push_block(self, high: Any, low: Any, values: Optional[np.ndarray]):
        """Pushes the bars; their values (count x 10, when `values` is given)
        and the index of `high`."""
        h, l, h_mask, l_mask, index, bad = paired_prices(high, low)
        if bad.any():
            if self._missing == "raise":
                raise ValueError(f"{first_missing(bad, h, l, h_mask, l_mask, index)}: a missing "
                                 "or infinite price would spoil every later value of the stream; no bar was "
                                 "taken (make the stream with missing=\"keep\" to take such prices as they come)")
            h = h if h_mask is None else np.where(h_mask, np.float32(np.nan), h)
            l = l if l_mask is None else np.where(l_mask, np.float32(np.nan), l)
        count = h.shape[0]
        out = trusted_out = trusted = None
        if values is not None:
            values = np.empty((count, STREAM_VALUES), dtype=np.float32)
            out = values.ctypes.data_as(_FLOATS)
            if self._trusted:
                trusted = np.empty(count, dtype=np.float32)
                trusted_out = trusted.ctypes.data_as(_FLOATS)
        code = self._library.CyclePeriodStreamPushBarsTrusted(self._handle, h.ctypes.data_as(_FLOATS),
                                                              l.ctypes.data_as(_FLOATS), count, out, trusted_out)
        if code != _OK:
            raise _error(code)
        self._count += count
        return values, index, trusted
