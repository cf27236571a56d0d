"""The dominant cycle period of price series, bar by bar.

A thin layer over the cycleperiod shared library, loaded with ctypes. The
library is looked for, in this order: at the path in the environment
variable CYCLEPERIOD_LIBRARY; beside this module; on the system's library
path.

    >>> import cycleperiod
    >>> high = [101.0 + (k * 7) % 13 for k in range(200)]
    >>> low = [h - 2.5 for h in high]
    >>> period = cycleperiod.cycle_period(high, low)            # a numpy array
    >>> everything = cycleperiod.cycle_periods(high, low)       # all ten series
    >>> print(list(everything.columns) == list(cycleperiod.OUTPUTS))
    True

The calls release the GIL while the library computes (ctypes does so for
every foreign call), so several threads can compute series in parallel.

Each thread keeps the work memory of its calls (88 bytes a bar of the
longest series it measured, up to 64 MiB; a longer series gets work memory
for its call alone) and hands it to the stream library's
CyclePeriodWithWork (CYCLEPERIOD_STREAM_LIBRARY), so that calls made again
and again find their memory in place instead of faulting new pages in.
Without the stream library the calls use CyclePeriod, with the same values.
"""

from ._batch import TRUST_BELOW_DB, cycle_period, cycle_periods, library_path
from ._tables import OUTPUTS, WARM_UP_BARS
from ._version import __version__
from .stream import Stream

__all__ = ["OUTPUTS", "TRUST_BELOW_DB", "WARM_UP_BARS", "Stream", "cycle_period", "cycle_periods", "library_path", "measure",
           "__version__"]

try:
    from ._measure import measure
except ModuleNotFoundError as absent:  # measure needs pandas; the rest does not
    if absent.name != "pandas":
        raise
    __all__.remove("measure")
