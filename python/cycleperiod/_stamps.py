"""The time column of a frame, found and read as the command-line host finds
and reads it: the same names and forms of dates (_time_tables, generated from
the host's sources), as nanoseconds since 1970 that order as the times do."""
import re

import numpy as np
import pandas as pd

from ._time_tables import DATE_FORMS, DATE_NAMES, STAMP_NAMES, TIME_OF_DAY_NAMES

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


def _key(name):
    return "".join(c for c in str(name).lower() if c.isalnum())


def find_time_columns(columns, prices):
    """The time column as the host finds it, or a date and a time of day to
    join, prices aside: a tuple of one or two labels, or None."""
    date = time_of_day = stamp = None
    for position, label in enumerate(columns):
        if label in prices:
            continue
        key = _key(label)
        if date is None and key in DATE_NAMES:
            date = position
        if time_of_day is None and key in TIME_OF_DAY_NAMES:
            time_of_day = position
        if stamp is None and key in STAMP_NAMES:
            stamp = position
    if date is not None and time_of_day is not None:
        return columns[date], columns[time_of_day]
    found = [p for p in (date, time_of_day, stamp) if p is not None]
    return (columns[min(found)],) if found else None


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


def _instant(match, text):
    """Nanoseconds since 1970 of a matched stamp; None when it names no date."""
    g = match.groupdict()
    if g.get("Y") is None:
        # A time of day alone, as on a day of its own (one session's bars).
        g.update(Y="1970", m="1", d="1")
    month = int(g["m"]) if g.get("m") else None
    if g.get("b"):
        name = g["b"].lower()
        month = next(k + 1 for k, full in enumerate(_MONTHS) if full == name or full[:3] == name)
    hour = int(g["H"] or g["cH"] or 0)
    minute = int(g["M"] or g["cM"] or 0)
    second = int(g["S"] or g["cS"] or 0)
    if g["p"]:
        if not 1 <= hour <= 12:
            return None
        hour = hour % 12 + (12 if g["p"].lower() == "pm" else 0)
    if second == 60:
        raise ValueError(f"{text!r} is a leap second, which pandas cannot hold: convert the times "
                         "first (e.g. to the second before it) and pass them as time=")
    try:
        day = pd.Timestamp(year=int(g["Y"]), month=month, day=int(g["d"]), hour=hour, minute=minute,
                           second=second)
    except ValueError:
        return None
    nanos = int((g["f"] or "0")[:9].ljust(9, "0"))
    offset = 0
    zone = (g["z"] or "").lower().lstrip("utcgmz")
    if zone:
        sign = -1 if zone[0] == "-" else 1
        digits = zone[1:].replace(":", "")
        hours, minutes = (int(digits[:-2]), int(digits[-2:])) if len(digits) > 2 else (int(digits), 0)
        offset = sign * (hours * 3600 + minutes * 60)
    return day.value + nanos - offset * _NANOS


def _digits(texts, describe):
    """All-digit stamps: compact dates when the first is one, else counts
    since 1970 in the unit that puts the first between 1900 and 2100."""
    first = texts[0]
    if "." not in first and len(first) in (8, 12, 14):
        try:
            pd.Timestamp(f"{first[:4]}-{first[4:6]}-{first[6:8]}")
            compact = True
        except ValueError:
            compact = False
        if compact:
            out = np.empty(len(texts), dtype=np.int64)
            for row, text in enumerate(texts):
                parts = [text[:4], text[4:6], text[6:8], text[8:10] or "0", text[10:12] or "0",
                         text[12:14] or "0"]
                try:
                    if len(text) != len(first):
                        raise ValueError
                    out[row] = pd.Timestamp(*map(int, parts)).value
                except ValueError:
                    raise ValueError(f"{describe(row)}: {text!r} is not a date like {first!r}") from None
            return out
    values = np.array([float(t) if "." in t else int(t) for t in texts], dtype=object)
    count = values[0]
    for unit in (_NANOS, 1_000_000, 1_000, 1):
        if _EARLIEST <= count * unit / _NANOS < _LATEST:
            break
    else:
        raise ValueError(f"{describe(0)}: {first!r} is no count of seconds, milliseconds, microseconds "
                         "or nanoseconds since 1970 that falls between 1900 and 2100")
    out = np.empty(len(texts), dtype=np.int64)
    for row, value in enumerate(values):
        if not _EARLIEST <= value * unit / _NANOS < _LATEST or (isinstance(value, float) and unit != _NANOS):
            raise ValueError(f"{describe(row)}: {texts[row]!r} is not in the unit of {first!r}")
        out[row] = int(round(value * unit)) if isinstance(value, float) else value * unit
    return out


def _reads(regex, text):
    match = regex.match(text)
    return match is not None and _instant(match, text) is not None


def read_stamps(texts, describe):
    """Nanoseconds since 1970 of each text; ValueError naming the row
    (`describe(row)`) of the first that does not read."""
    texts = [str(t).strip() for t in texts]
    if not texts:
        return np.empty(0, dtype=np.int64)
    if all(re.fullmatch(r"\d+(\.\d+)?", t) for t in texts):
        return _digits(texts, describe)
    # The order of day and month: the first date that only one order reads.
    order = None
    for text in texts:
        read = {o for regex, o in _FORMS if o != "unknown" and _reads(regex, text)}
        if len(read) == 1 and not any(_reads(regex, text) for regex, o in _FORMS if o == "unknown"):
            order = read.pop()
            break
    out = np.empty(len(texts), dtype=np.int64)
    for row, text in enumerate(texts):
        instants = set()
        for regex, form_order in _FORMS:
            if form_order != "unknown" and order is not None and form_order != order:
                continue
            match = regex.match(text)
            instant = _instant(match, text) if match else None
            if instant is None:
                continue
            instants.add(instant)
            if form_order == "unknown" or order is not None:
                break
        if not instants and ":" in text:
            match = _ALONE.match(" " + text)
            instant = _instant(match, text) if match and match.group("H") else None
            if instant is not None:
                instants.add(instant)
        if not instants:
            raise ValueError(f"{describe(row)}: {text!r} is not a time stamp of a known form "
                             "(convert the column with pd.to_datetime(..., format=...) and pass it as time=)")
        if len(instants) > 1:
            raise ValueError(f"{describe(row)}: {text!r} could be day first or month first, and no date "
                             "of the column says which (convert it with pd.to_datetime(..., dayfirst=...) "
                             "and pass it as time=)")
        out[row] = instants.pop()
    return out
