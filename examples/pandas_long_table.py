"""A long table of several symbols measured with pandas: each symbol's rows
are measured on their own, oldest first, and the results keep the table's
index, so they join back onto it.

    python3 pandas_long_table.py prices.csv
"""
import sys

import numpy as np
import pandas as pd

import cycleperiod

# One symbol's daily bars, and two more made from it: the same at half the
# price, and one that starts later.
prices = pd.read_csv(sys.argv[1], parse_dates=["date"])
table = pd.concat([prices.assign(symbol="GOOG"),
                   prices.assign(symbol="HALF", high=prices.high / 2, low=prices.low / 2),
                   prices.iloc[600:].assign(symbol="LATE")], ignore_index=True)
table = table.sort_values(["date", "symbol"], kind="stable")  # rows interleaved by date

periods = cycleperiod.measure(table, outputs=["smooth_period", "snr"], by="symbol")
table = table.join(periods)
print(table.groupby("symbol")[["smooth_period", "snr"]].last().round(3))

# Halving the prices leaves the period of every bar unchanged.
by_symbol = {name: group.sort_values("date") for name, group in table.groupby("symbol")}
assert np.allclose(by_symbol["GOOG"].smooth_period, by_symbol["HALF"].smooth_period, equal_nan=True)
