"""The measurement over a Dask DataFrame, on any scheduler (a distributed
cluster included): each symbol's rows are brought into one partition and
measured there in the order of the index.

    >>> import cycleperiod.dask
    >>> periods = cycleperiod.dask.measure(ddf, by="symbol", outputs=["smooth_period", "snr"])
"""

from ._dask import measure

__all__ = ["measure"]
