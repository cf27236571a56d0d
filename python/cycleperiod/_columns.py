"""The price columns found by their usual names, as the command-line tool
finds them (the one table is the host's, written into _tables)."""

from ._tables import HIGH_COLUMN_NAMES, LOW_COLUMN_NAMES, column_key

_USUAL = {"high": HIGH_COLUMN_NAMES, "low": LOW_COLUMN_NAMES}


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
