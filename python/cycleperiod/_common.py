"""What the batch calls, measure, the stream and Dask share: names, prices
as the library takes them, and the missing-bar policy."""

from __future__ import annotations

import decimal
import numbers
from typing import Any, Iterable, Optional, Sequence, Tuple, Union

import numpy as np

from ._tables import OUTPUTS

#: The library counts bars in a signed 32-bit integer.
MAX_BARS = 2**31 - 1

#: The missing-bar policies: name the first missing price, leave such bars
#: out, or take them as they come (as the C functions do).
MISSING = ("raise", "skip", "keep")


def refuse_iterator(values: Any, name: str) -> None:
    """A generator (or any iterator) would be read as one object, or used up."""
    # Asked of the type: a pandas object looks a missing attribute up at
    # length among its columns.
    kind = type(values)
    if hasattr(kind, "__next__") and hasattr(kind, "__iter__"):
        raise TypeError(f"{name} is a generator or iterator: pass the data itself "
                        f"(a list, an array, a Series or a DataFrame), e.g. list({name})")


def output_name(name: Any, trusted: bool = False) -> str:
    """The canonical name of an output given as Python or the host spells it
    (smooth_period, smooth-period, Smooth-Period, SNR); with `trusted`,
    "trusted" is one too."""
    canonical = name.lower().replace("-", "_") if isinstance(name, str) else None
    if canonical not in OUTPUTS and not (trusted and canonical == "trusted"):
        extra = ", trusted" if trusted else ""
        raise ValueError(f"unknown output {name!r}; the outputs are: {', '.join(OUTPUTS)}{extra} "
                         "(in any case, with - or _)")
    return canonical


def output_names(outputs: Union[str, Iterable[str]], trusted: bool = False) -> list:
    """Canonical names, each once, in the order given; with `trusted`,
    "trusted" is one too."""
    refuse_iterator(outputs, "outputs")
    names = [outputs] if isinstance(outputs, str) else list(outputs)
    if not names:
        raise ValueError("outputs is empty: name at least one of " + ", ".join(OUTPUTS))
    return list(dict.fromkeys(output_name(name, trusted) for name in names))


def check_missing(missing: Any, allowed: Sequence[str] = MISSING) -> str:
    if not isinstance(missing, str) or missing not in allowed:
        raise ValueError(f"missing must be one of {', '.join(map(repr, allowed))}, not {missing!r}")
    return missing


def _is_missing_scalar(value: Any) -> bool:
    if value is None or value is getattr(_pandas(), "NA", object()):
        return True
    return isinstance(value, float) and value != value


def _is_price_scalar(value: Any) -> bool:
    return isinstance(value, (numbers.Real, decimal.Decimal)) and not isinstance(value, (bool, np.bool_))


def _pandas():
    import sys
    return sys.modules.get("pandas")


def single_precision(array: np.ndarray) -> np.ndarray:
    """Rounded once to single precision, as the library takes prices: past
    its range a price is infinite; below it, it rounds as numpy rounds."""
    with np.errstate(over="ignore", under="ignore"):
        return np.ascontiguousarray(array, dtype=np.float32)


def check_bars(bars: int) -> None:
    if bars > MAX_BARS:
        raise ValueError(f"{bars} bars: the library takes at most {MAX_BARS} bars in one call")


def prices(values: Any, name: str, one_call: bool = False) -> Tuple[np.ndarray, Optional[np.ndarray]]:
    """The prices as the library takes them, and where they were given as
    missing (pd.NA, None, masked), or None when nowhere.

    Takes floats, integers, nullable Float64/Int64 and object arrays holding
    only numbers; refuses booleans, strings and everything else. With
    `one_call`, refuses more bars than one library call takes, before any
    copy."""
    refuse_iterator(values, name)
    mask = None
    if isinstance(values, np.ma.MaskedArray):
        mask, values = np.ma.getmaskarray(values), np.ma.getdata(values)
    pandas = _pandas()
    dtype = getattr(values, "dtype", None)
    if pandas is not None and isinstance(dtype, pandas.api.extensions.ExtensionDtype):
        if dtype.kind not in "iuf":
            raise TypeError(f"{name}: prices must be numbers, got {dtype}")
        mask = np.asarray(pandas.isna(values))
        values = values.to_numpy(dtype=dtype.numpy_dtype, na_value=0)
    try:
        array = np.asarray(values)
    except Exception as error:  # e.g. ragged nested sequences
        raise TypeError(f"{name}: not an array of prices ({error})") from None
    if array.ndim != 1:
        raise ValueError(f"{name}: expected a one-dimensional series, got {array.ndim} dimensions")
    if one_call:
        check_bars(array.shape[0])
    if array.dtype.kind == "O":
        array, mask = _object_prices(array, name, mask)
    elif array.dtype.kind not in "iuf":
        raise TypeError(f"{name}: prices must be numbers, got {array.dtype}")
    if mask is not None and not mask.any():
        mask = None
    return single_precision(array), mask


def _object_prices(array: np.ndarray, name: str, mask: Optional[np.ndarray]):
    """An object array of numbers (and missing values) as float64."""
    missing = np.fromiter((_is_missing_scalar(v) for v in array), dtype=bool, count=array.shape[0])
    bad = ~missing & ~np.fromiter((_is_price_scalar(v) for v in array), dtype=bool, count=array.shape[0])
    if bad.any():
        row = int(np.argmax(bad))
        hint = ""
        if isinstance(array[row], str):
            hint = ("; convert the text to numbers first (pd.read_csv(..., thousands=\",\"), or "
                    "decimal=\",\" and thousands=\".\" for 1.803,10; currency signs removed)")
        raise TypeError(f"{name}: prices must be numbers, got {array[row]!r} "
                        f"({type(array[row]).__name__}) at row {row}{hint}")
    converted = np.zeros(array.shape[0], dtype=np.float64)
    converted[~missing] = [float(v) for v in array[~missing]]
    return converted, missing if mask is None else (mask | missing)


def price(value: Any, name: str) -> float:
    """One price as the library takes it (NaN for a missing one)."""
    if _is_missing_scalar(value):
        return float("nan")
    if not _is_price_scalar(value):
        raise TypeError(f"{name}: a price must be a number, not {value!r} ({type(value).__name__})")
    return float(single_precision(np.array([float(value)]))[0])


def unusable(h: np.ndarray, l: np.ndarray, h_mask, l_mask) -> np.ndarray:
    """The bars that a missing policy acts on: a price given as missing, or
    not finite in single precision."""
    bad = np.isfinite(h)
    bad &= np.isfinite(l)
    np.logical_not(bad, out=bad)
    for mask in (h_mask, l_mask):
        if mask is not None:
            bad |= mask
    return bad


def describe_missing(row: int, h, l, h_mask, l_mask) -> str:
    """"low is nan" for the bar at `row`."""
    if (h_mask is not None and h_mask[row]) or not np.isfinite(h[row]):
        which, value, given = "high", h[row], h_mask is not None and h_mask[row]
    else:
        which, value, given = "low", l[row], l_mask is not None and l_mask[row]
    return f"{which} is {'missing' if given else str(value)}"


SKIP_OR_KEEP = ('pass missing="skip" to leave such bars out of the measurement, '
                'or missing="keep" to take them as they come')


def index_of(values: Any):
    """The pandas index of a Series, or None for anything else."""
    return getattr(values, "index", None) if type(values).__module__.startswith("pandas") else None


def paired_index(high: Any, low: Any):
    """high's index, once low is known to pair with it: two Series are paired
    by their labels, never by position."""
    index, other = index_of(high), index_of(low)
    if index is not None and other is not None and not other.equals(index):
        raise ValueError("low's index differs from high's: align them first (e.g. low.reindex(high.index))")
    return index


def paired_prices(high: Any, low: Any):
    """One call's high and low prices as float32 arrays with their masks of
    missing prices, high's index, and the bars neither can measure."""
    h, h_mask = prices(high, "high", one_call=True)
    l, l_mask = prices(low, "low", one_call=True)
    if h.shape[0] != l.shape[0]:
        raise ValueError(f"high and low differ in length: {h.shape[0]} and {l.shape[0]} bars")
    index = paired_index(high, low)
    return h, l, h_mask, l_mask, index, unusable(h, l, h_mask, l_mask)


def first_missing(bad: np.ndarray, h: np.ndarray, l: np.ndarray, h_mask, l_mask, index) -> str:
    """What the first unusable bar holds, and where: the start of a message."""
    row = int(np.argmax(bad))
    label = "" if index is None else f" (index {index[row]!r})"
    return f"{describe_missing(row, h, l, h_mask, l_mask)} at row {row}{label}"
