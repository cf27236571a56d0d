"""The cycle measurement one bar at a time: cycleperiod.Stream.

A thin layer over the cycleperiod_stream shared library, loaded with ctypes
when the first stream is made. The library is looked for, in this order: at
the path in the environment variable CYCLEPERIOD_STREAM_LIBRARY; beside this
module; on the system's library path.

    >>> stream = cycleperiod.Stream.from_history(df["High"], df["Low"])
    >>> stream.push(101.5, 99.75)["smooth_period"]    # a new bar
    >>> stream.revise(102.0, 99.75)["smooth_period"]  # the same bar, its prices changed

Every value is, bit for bit, what cycle_periods gives for that bar over the
same history (after revisions, over the final prices). A stream pickles
through its image, which loads on any platform.
"""

import ctypes
import math
import struct

from . import OUTPUTS, WARM_UP_BARS
from ._loading import load_library

_OK = 0
_ERRORS = {
    -1: (ValueError, "a null pointer or a negative size"),
    -2: (ValueError, "no bar to revise: push one first"),
    -3: (ValueError, "the image does not fit"),
    -4: (OverflowError, "the stream holds the most bars it counts (2**63 - 1)"),
    -5: (MemoryError, "no memory for a stream"),
    -10: (ValueError, "not a stream image"),
    -11: (ValueError, "a stream image of another format version"),
    -12: (ValueError, "the stream image is truncated"),
    -13: (ValueError, "bytes after the stream image"),
    -14: (ValueError, "the stream image is corrupt (its checksum does not match)"),
    -15: (ValueError, "the stream image holds no valid state"),
}

_library = None
library_path = None  # where the stream library was loaded from, once it is


def _error(code):
    kind, message = _ERRORS.get(code, (RuntimeError, f"unknown error {code}"))
    return kind(message)


def _load():
    global _library, library_path
    if _library is not None:
        return _library
    path, library = load_library("cycleperiod_stream", "CYCLEPERIOD_STREAM_LIBRARY")
    handle, values = ctypes.c_void_p, ctypes.POINTER(ctypes.c_float)
    library.CyclePeriodStreamCreate.argtypes = []
    library.CyclePeriodStreamCreate.restype = handle
    library.CyclePeriodStreamFree.argtypes = [handle]
    library.CyclePeriodStreamFree.restype = None
    for name in ("CyclePeriodStreamPush", "CyclePeriodStreamRevise"):
        getattr(library, name).argtypes = [handle, ctypes.c_float, ctypes.c_float, values]
        getattr(library, name).restype = ctypes.c_int32
    library.CyclePeriodStreamSave.argtypes = [handle, ctypes.c_void_p, ctypes.c_int32]
    library.CyclePeriodStreamSave.restype = ctypes.c_int32
    library.CyclePeriodStreamLoad.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)]
    library.CyclePeriodStreamLoad.restype = handle
    _library, library_path = library, path
    return library


class Stream:
    """The measurement's state after the bars given so far.

    push(high, low) appends a bar, revise(high, low) replaces the newest
    one; both return the bar's ten values as a dict by the names in OUTPUTS
    (NaN on the first WARM_UP_BARS bars). Prices are rounded to single
    precision, as the library takes them. len(stream) is the number of bars.
    """

    def __init__(self):
        self._library = _load()
        self._handle = self._library.CyclePeriodStreamCreate()
        if not self._handle:
            raise MemoryError("no memory for a stream")
        self._count = 0
        self._values = (ctypes.c_float * len(OUTPUTS))()

    @classmethod
    def load(cls, image):
        """A stream from the bytes that save() gave (here or on any platform)."""
        image = bytes(image)
        library = _load()
        error = ctypes.c_int32(1)
        handle = library.CyclePeriodStreamLoad(image, len(image), ctypes.byref(error))
        if not handle:
            raise _error(error.value)
        stream = cls.__new__(cls)
        stream._library, stream._handle = library, handle
        stream._count = struct.unpack_from("<Q", image, 8)[0]  # the bars, after mark and version
        stream._values = (ctypes.c_float * len(OUTPUTS))()
        return stream

    @classmethod
    def from_history(cls, high, low):
        """A stream that has been given every bar of high and low, oldest first."""
        high, low = list(map(float, high)), list(map(float, low))
        if len(high) != len(low):
            raise ValueError(f"high and low differ in length: {len(high)} and {len(low)} bars")
        stream = cls()
        push = stream._library.CyclePeriodStreamPush
        for h, l in zip(high, low):
            code = push(stream._handle, h, l, stream._values)
            if code != _OK:
                raise _error(code)
        stream._count = len(high)
        return stream

    def push(self, high, low):
        """Appends a bar; returns its ten values."""
        return self._bar(self._library.CyclePeriodStreamPush, high, low, 1)

    def revise(self, high, low):
        """Replaces the newest bar's prices; returns its ten values again."""
        return self._bar(self._library.CyclePeriodStreamRevise, high, low, 0)

    def save(self):
        """The stream's image: bytes that Stream.load turns back into it."""
        size = self._library.CyclePeriodStreamSave(self._handle, None, 0)
        image = ctypes.create_string_buffer(size)
        written = self._library.CyclePeriodStreamSave(self._handle, image, size)
        if written < 0:
            raise _error(written)
        return image.raw[:written]

    def __len__(self):
        return self._count

    def __reduce__(self):
        return (Stream.load, (self.save(),))

    def __repr__(self):
        return f"<cycleperiod.Stream of {self._count} bars>"

    def __del__(self):
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            self._library.CyclePeriodStreamFree(handle)

    def _bar(self, function, high, low, added):
        code = function(self._handle, float(high), float(low), self._values)
        if code != _OK:
            raise _error(code)
        self._count += added
        if self._count <= WARM_UP_BARS:
            return {name: math.nan for name in OUTPUTS}
        return {name: float(self._values[selector - 1]) for name, selector in OUTPUTS.items()}
