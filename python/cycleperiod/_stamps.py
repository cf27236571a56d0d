"""The time column of a frame read as the command-line host reads it (the
column is found in _columns): the same forms of dates (_time_tables, written
from the host's table), as nanoseconds since 1970 that order as the times
do."""
import re

import numpy as np
import pandas as pd

from ._time_tables import DATE_FORMS

_MONTHS = ("january", "february", "march", "april", "may", "june", "july", "august",
           "september", "october", "november", "december")
_DAYS = ("monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday")
_NAME = "|".join(sorted({n for n in _MONTHS} | {n[:3] for n in _MONTHS}, key=len, reverse=True))
_WEEKDAY = "|".join(sorted({n for n in _DAYS} | {n[:3] for n in _DAYS}, key=len, reverse=True))
# The time of day after a date: H:MM[:SS[.fff]] or HHMM[SS], AM or PM, a zone.
_TIME = (r"(?:(?:T|\s+|,\s*)(?:(?P<H>\d{1,2}):(?P<M>\d{2})(?::(?P<S>\d{2})(?:[.,](?P<f>\d+))?)?"
         r"|(?P<cH>\d{2})(?P<cM>\d{2})(?P<cS>\d{2})?)(?:\s*(?P<p>[ap]m))?"
         r"(?:\s*(?P<z>z|(?:utc|gmt)(?:[+-]\d{1,2}(?::?\d{2})?)?|[+-]\d{2}(?::?\d{2})?))?)?$")
_EARLIEST, _LATEST = -2208988800, 4102444800  # 1900-01-01 and 2100-01-01, in seconds
_NANOS = 1_000_000_000


def _regex(pattern):
    pieces, at = [], 0
    while at < len(pattern):
        c = pattern[at]
        if c == "%":
            d = pattern[at + 1]
            two = at + 2 < len(pattern) and pattern[at + 2] == "%"
            digits = r"\d{2}" if two else r"\d{1,2}"
            pieces.append({"Y": r"(?P<Y>\d{4})", "m": f"(?P<m>{digits})", "d": f"(?P<d>{digits})",
                           "b": f"(?P<b>{_NAME})", "a": f"(?:{_WEEKDAY})"}[d])
            at += 2
            continue
        pieces.append(r"\s+" if c == " " else re.escape(c))
        at += 1
    return re.compile("".join(pieces) + _TIME, re.IGNORECASE)


_FORMS = tuple((_regex(pattern), order) for pattern, _, order in DATE_FORMS)
_ALONE = re.compile(_TIME, re.IGNORECASE)


_MONTH_NUMBERS = {**{name: k + 1 for k, name in enumerate(_MONTHS)}, **{name[:3]: k + 1 for k, name in enumerate(_MONTHS)}}
_MISSING = np.iinfo(np.int64).min  # no instant


def _number(parts, *names):
    """The first of the named groups that matched, as numbers (NaN where none)."""
    value = pd.Series(np.nan, index=parts.index)
    for name in names:
        if name in parts:
            value = value.fillna(pd.to_numeric(parts[name], errors="coerce"))
    return value


def _instants(parts, rows, texts, describe):
    """Nanoseconds since 1970 of the stamps whose regex groups `parts`
    holds, one a row (`rows`: their rows in `texts`, for messages);
    _MISSING where they name no date."""
    if "Y" in parts:
        year = _number(parts, "Y")
    else:
        # A time of day alone, as on a day of its own (one session's bars).
        year = pd.Series(1970.0, index=parts.index)
    month = _number(parts, "m")
    if "b" in parts:
        month = month.fillna(parts["b"].str.lower().map(_MONTH_NUMBERS))
    day = _number(parts, "d") if "d" in parts else pd.Series(1.0, index=parts.index)
    month = month.fillna(1.0) if "Y" not in parts else month
    hour = _number(parts, "H", "cH").fillna(0)
    minute = _number(parts, "M", "cM").fillna(0)
    second = _number(parts, "S", "cS").fillna(0)
    valid = pd.Series(True, index=parts.index)
    if "p" in parts and parts["p"].notna().any():
        half = parts["p"].str.lower()
        valid = half.isna() | hour.between(1, 12)
        hour = hour.where(half.isna(), hour % 12 + np.where(half == "pm", 12, 0))
    leap = valid & (second == 60)
    if leap.any():
        row = int(rows[int(np.argmax(leap.to_numpy()))])
        raise ValueError(f"{describe(row)}: {texts.loc[row].strip()!r} is a leap second, which pandas cannot hold: "
                         "convert the times first (e.g. to the second before it) and pass them as time=")
    when = pd.to_datetime(pd.DataFrame({"year": year, "month": month, "day": day, "hour": hour,
                                        "minute": minute, "second": second}), errors="coerce")
    valid &= when.notna() & (minute < 60) & (hour < 24)
    out = when.to_numpy(dtype="datetime64[ns]").view(np.int64)
    if "f" in parts and parts["f"].notna().any():
        out = out + parts["f"].fillna("").str.slice(0, 9).str.ljust(9, "0").astype(np.int64).to_numpy()
    if "z" in parts and parts["z"].notna().any():
        zone = parts["z"].fillna("").str.lower().str.lstrip("utcgmz")
        digits = zone.str.slice(1).str.replace(":", "", regex=False)
        long = digits.str.len() > 2
        hours = pd.to_numeric(digits.where(~long, digits.str.slice(0, -2)), errors="coerce").fillna(0)
        minutes = pd.to_numeric(digits.str.slice(-2).where(long, "0"), errors="coerce").fillna(0)
        offset = np.where(zone.str.startswith("-"), -1, 1) * (hours * 3600 + minutes * 60)
        out = out - (offset * _NANOS).to_numpy().astype(np.int64)
    return np.where(valid.to_numpy(), out, _MISSING)


def _read_forms(texts, forms, describe):
    """Each text's instant by the first of `forms` (regexes) that reads it;
    _MISSING where none does."""
    out = np.full(len(texts), _MISSING, dtype=np.int64)
    values = texts.tolist()
    left = list(range(len(values)))
    for regex in forms:
        if not left:
            break
        rows, groups = [], []
        for row in left:
            match = regex.match(values[row])
            if match:
                rows.append(row)
                groups.append(match.groups())
        if not rows:
            continue
        parts = pd.DataFrame.from_records(groups, columns=list(regex.groupindex))
        found = _instants(parts, texts.index.to_numpy()[rows], texts, describe)
        read = found != _MISSING
        rows = np.asarray(rows)
        out[rows[read]] = found[read]
        left = sorted(set(left) - set(rows[read].tolist()))
    return out


def _digits(texts, describe):
    """All-digit stamps: compact dates when the first is one, else counts
    since 1970 in the unit that puts the first between 1900 and 2100."""
    first = texts.iloc[0]
    if "." not in first and len(first) in (8, 12, 14):
        parts = pd.DataFrame({"year": texts.str.slice(0, 4), "month": texts.str.slice(4, 6),
                              "day": texts.str.slice(6, 8), "hour": texts.str.slice(8, 10).replace("", "0"),
                              "minute": texts.str.slice(10, 12).replace("", "0"),
                              "second": texts.str.slice(12, 14).replace("", "0")}).astype(np.int64)
        when = pd.to_datetime(parts, errors="coerce")
        if pd.notna(when.iloc[0]):
            bad = (when.isna() | (texts.str.len() != len(first)) | (parts["hour"] > 23) |
                   (parts["minute"] > 59) | (parts["second"] > 59)).to_numpy()
            if bad.any():
                row = int(np.argmax(bad))
                raise ValueError(f"{describe(row)}: {texts.iloc[row]!r} is not a date like {first!r}")
            return when.to_numpy(dtype="datetime64[ns]").view(np.int64)
    fractions = texts.str.contains(".", regex=False)
    whole = texts.str.split(".").str[0]
    if (whole.str.len() > 19).any():
        row = int(np.argmax((whole.str.len() > 19).to_numpy()))
        raise ValueError(f"{describe(row)}: {texts.iloc[row]!r} is too long a count since 1970")
    counts = np.array([int(t) for t in whole], dtype=object)
    for unit in (_NANOS, 1_000_000, 1_000, 1):
        if _EARLIEST <= counts[0] * unit // _NANOS < _LATEST:
            break
    else:
        raise ValueError(f"{describe(0)}: {first!r} is no count of seconds, milliseconds, microseconds "
                         "or nanoseconds since 1970 that falls between 1900 and 2100")
    seconds = counts * unit // _NANOS
    bad = ((seconds < _EARLIEST) | (seconds >= _LATEST)).astype(bool) | (fractions.to_numpy() & (unit != _NANOS))
    if bad.any():
        row = int(np.argmax(bad))
        raise ValueError(f"{describe(row)}: {texts.iloc[row]!r} is not in the unit of {first!r}")
    nanos = (counts * unit).astype(np.int64)
    if fractions.any():
        digits = texts.str.split(".").str[1].fillna("").str.slice(0, 9).str.ljust(9, "0")
        nanos = nanos + digits.astype(np.int64).to_numpy()
    return nanos


# Whole columns of one exact shape are read by pandas at once: the forms
# that need no date order, each with these times of day.
_TAILS = ("", " %H:%M", " %H:%M:%S", " %H:%M:%S.%f", "T%H:%M", "T%H:%M:%S", "T%H:%M:%S.%f", " %H%M%S",
          " %I:%M %p", " %I:%M:%S %p")
_EXACT = {key: tuple(pattern + tail for pattern, _, order in DATE_FORMS if order in ("unknown", key)
                     and "%a" not in pattern for tail in _TAILS) for key in ("unknown", "dmy", "mdy")}
_ISO = r"\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?"


def _date_order(texts):
    """The order of day and month that the column's first date like
    13/06/2023 (or 06-13-2023) says; None when none says."""
    shape = r"^(\d{1,2})[/-](\d{1,2})[/-]\d{4}\b"
    if not re.match(shape, texts.iloc[0]):
        return None  # other forms first: each such date read as it can be
    parts = texts.str.extract(shape)
    first, second = (pd.to_numeric(parts[k], errors="coerce").to_numpy() for k in (0, 1))
    deciding = np.flatnonzero(((first > 12) != (second > 12)) & (first <= 31) & (second <= 31))
    if deciding.size == 0:
        return None
    return "dmy" if first[deciding[0]] > 12 else "mdy"


def _exact(texts, order):
    """The instants of a column whose texts all have one exact shape, read
    by pandas at once; None for any other column (read form by form)."""
    try:
        if texts.str.fullmatch(_ISO).all():
            return pd.to_datetime(texts, utc=True).to_numpy(dtype="datetime64[ns]").view(np.int64)
    except (ValueError, OverflowError):
        return None  # a leap second, say: told form by form
    first = texts.iloc[:1]
    for fmt in _EXACT[order or "unknown"]:
        if pd.to_datetime(first, format=fmt, errors="coerce").notna().all():
            read = pd.to_datetime(texts, format=fmt, errors="coerce")
            return read.to_numpy(dtype="datetime64[ns]").view(np.int64) if read.notna().all() else None
    return None


def read_stamps(texts, describe):
    """Nanoseconds since 1970 of each text; ValueError naming the row
    (`describe(row)`) of the first that does not read."""
    texts = pd.Series(np.asarray(texts, dtype=object)).astype(str).str.strip().reset_index(drop=True)
    if texts.empty:
        return np.empty(0, dtype=np.int64)
    if texts.str.fullmatch(r"\d+(\.\d+)?").all():
        return _digits(texts, describe)
    order = _date_order(texts)
    exact = _exact(texts, order)
    if exact is not None:
        return exact
    # Forms that need no date order; of the rest, those with day or month
    # first, in the order the column's first date that only one of them
    # reads says.
    out = _read_forms(texts, [regex for regex, o in _FORMS if o == "unknown"], describe)
    left = np.flatnonzero(out == _MISSING)
    if left.size:
        rest = texts.iloc[left]
        orders = (order,) if order else ("dmy", "mdy")
        by_order = {o: _read_forms(rest, [r for r, f in _FORMS if f == o], describe) for o in orders}
        dmy, mdy = by_order.get("dmy"), by_order.get("mdy")
        deciding = np.flatnonzero((dmy != _MISSING) != (mdy != _MISSING)) if not order else []
        if order:
            read = by_order[order]
        elif len(deciding):
            read = dmy if dmy[deciding[0]] != _MISSING else mdy
        else:
            both = np.flatnonzero((dmy != _MISSING) & (mdy != _MISSING) & (dmy != mdy))
            if both.size:
                row = int(left[both[0]])
                raise ValueError(f"{describe(row)}: {texts.iloc[row]!r} could be day first or month first, and no "
                                 "date of the column says which (convert it with pd.to_datetime(..., dayfirst=...) "
                                 "and pass it as time=)")
            read = np.where(dmy != _MISSING, dmy, mdy)
        out[left] = read
    left = np.flatnonzero((out == _MISSING) & texts.str.contains(":", regex=False).to_numpy())
    if left.size:
        out[left] = _read_forms(" " + texts.iloc[left], [_ALONE], describe)
    if (out == _MISSING).any():
        row = int(np.argmax(out == _MISSING))
        raise ValueError(f"{describe(row)}: {texts.iloc[row]!r} is not a time stamp of a known form "
                         "(convert the column with pd.to_datetime(..., format=...) and pass it as time=)")
    return out
