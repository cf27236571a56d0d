"""The price and time columns found by their usual names, as the command-line tool
finds them (the one table is the host's, written into _tables)."""

from ._tables import HIGH_COLUMN_NAMES, LOW_COLUMN_NAMES, TIME_COLUMN_NAMES, column_key

_USUAL = {"high": HIGH_COLUMN_NAMES, "low": LOW_COLUMN_NAMES}


def _is_number_or_stamp(label):
    text = str(label).strip()
    return any(c.isdigit() for c in text) and all(c.isdigit() or c in "+-.,:/ TZ" for c in text)


def missing_column_hint(columns):
    """What to do when no usual name is there: a header that is a row of
    numbers and stamps (or mostly, beside a symbol) is a file without a
    header line, read with its first row taken for names."""
    numbers = sum(_is_number_or_stamp(c) for c in columns)
    if columns and (numbers == len(columns) or (numbers >= 4 and 2 * numbers > len(columns))):
        return ("; the column names are numbers and stamps, the first row of a file without a header line: "
                "read it with pd.read_csv(..., header=None, names=[...])")
    return ""


def usual_price_columns(columns, name):
    """The columns named by the first of `name`'s usual names ("high": high,
    hi, max, Hoch, Máximo, ...) that any column has, by key; empty when none
    has one."""
    keyed = [(c, column_key(c)) for c in columns if isinstance(c, str)]
    for usual in _USUAL[name]:
        matches = [c for c, key in keyed if key == usual]
        if matches:
            return matches
    return []


def usual_price_column(columns, name, to_do):
    """The one column found by `name`'s usual names; KeyError when none or
    several are, ending with `to_do` (what to pass instead)."""
    matches = usual_price_columns(columns, name)
    if len(matches) != 1:
        found = "no column" if not matches else f"{len(matches)} columns ({', '.join(matches)})"
        hint = missing_column_hint(list(columns)) if not matches else ""
        raise KeyError(f"{found} named {name!r} in any case among {list(columns)}: {to_do}{hint}")
    return matches[0]


def find_time_columns(columns, prices=()):
    """The time column as the command-line tool finds it, prices aside: the
    first of the usual names in the table's order; a date joined with a time
    of day (a tuple of the two labels, the date first); a date alone giving
    way to a whole stamp. A tuple of one or two labels, or None."""
    keyed = [(c, column_key(c)) for c in columns if isinstance(c, str) and c not in prices]

    def first(kinds, aside=None):
        for key, kind in TIME_COLUMN_NAMES.items():
            if kind in kinds:
                for label, k in keyed:
                    if k == key and label != aside:
                        return label, kind
        return None

    best = first(("date", "time of day", "stamp"))
    if best is None:
        return None
    label, kind = best
    if kind != "stamp":
        other = first(("time of day",) if kind == "date" else ("date",), label)
        if other is not None:
            return (label, other[0]) if kind == "date" else (other[0], label)
    if kind == "date":
        stamp = first(("stamp",), label)
        if stamp is not None:
            return (stamp[0],)
    return (label,)
