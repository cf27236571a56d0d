"""A live measurement in Python: a Stream takes one bar at a time, and a
pickled Stream (or its saved image) carries on later, in another process
or on another machine, with the same values as one never stopped.

    python3 stream_pickle.py prices.csv
"""
import pickle
import sys

import pandas as pd

from cycleperiod import Stream

prices = pd.read_csv(sys.argv[1])
half = len(prices) // 2

stream = Stream()
for high, low in zip(prices.high[:half], prices.low[:half]):
    stream.push(high, low)
kept = pickle.dumps(stream)  # or stream.save(): the same bytes on every platform

# Later: carry on from the kept state, a bar at a time.
resumed = pickle.loads(kept)
for high, low in zip(prices.high[half:], prices.low[half:]):
    values = resumed.push(high, low)
print(f"{resumed!r}: smooth period {values['smooth_period']:.3f}, snr {values['snr']:.2f} dB")

# A bar that changes while it is still open is revised in place.
revised = resumed.revise(prices.high.iloc[-1] + 1, prices.low.iloc[-1])
print(f"after a revision of the newest bar: smooth period {revised['smooth_period']:.3f}")

whole = Stream.from_history(prices.high[:-1], prices.low[:-1])
assert whole.push(prices.high.iloc[-1], prices.low.iloc[-1]) == values
