"""The measurement over a Dask DataFrame, on any scheduler (a distributed
cluster included): each symbol's rows are brought into one partition and
measured there in the order of the index.

    >>> import dask.dataframe as dd
    >>> import pandas as pd
    >>> import cycleperiod.dask
    >>> days = pd.date_range("2024-01-01", periods=100, name="date")
    >>> bars = pd.concat([pd.DataFrame({"symbol": s, "high": [101.0 + (k * 7) % 13 + j for k in range(100)]},
    ...                                index=days) for j, s in enumerate(["AAA", "BBB"])]).sort_index(kind="stable")
    >>> bars["low"] = bars["high"] - 2.5
    >>> ddf = dd.from_pandas(bars, npartitions=4)
    >>> periods = cycleperiod.dask.measure(ddf, by="symbol", outputs=["smooth_period", "snr"])
    >>> print(periods.compute().shape)
    (200, 2)
"""

from ._dask import measure

__all__ = ["measure"]
