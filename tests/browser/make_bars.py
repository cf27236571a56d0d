"""Writes a CSV of N bars a minute apart, or a day apart with "days" (a
40-bar cycle on a random walk, with opens and closes, from 2020-01-01) for
the interactive page's tests of a large series and of years.

    python3 make_bars.py N OUT.csv [days]
"""
import sys

import numpy as np


def main():
    bars, path = int(sys.argv[1]), sys.argv[2]
    unit = "D" if sys.argv[3:] == ["days"] else "m"
    rng = np.random.default_rng(7)
    j = np.arange(bars)
    median = 100 + 2 * np.sin(2 * np.pi * j / 40) + np.cumsum(rng.normal(0, 0.05, bars))
    half = 0.3 + 0.1 * rng.random(bars)
    opens = median + rng.uniform(-1, 1, bars) * half
    closes = median + rng.uniform(-1, 1, bars) * half
    start = np.datetime64("2020-01-01", unit)
    times = np.datetime_as_string(start + j.astype(f"timedelta64[{unit}]"), unit=unit)
    with open(path, "w") as out:
        out.write("time,open,high,low,close\n")
        rows = zip(times, opens, median + half, median - half, closes)
        out.writelines(f"{t},{o:.3f},{h:.3f},{l:.3f},{c:.3f}\n" for t, o, h, l, c in rows)


if __name__ == "__main__":
    main()
