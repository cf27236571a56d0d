"""Writes a CSV of N bars a minute apart, a day apart with "days", or a
minute apart in sessions from 09:30 to 16:00 with "sessions" (a 40-bar
cycle on a random walk, with opens and closes, from 2020-01-01) for the
interactive page's tests of a large series, of years and of sessions; with
"long", a minute apart with a 65-bar cycle, whose period is held at the
longest the measure gives, on prices of about 15 million.

    python3 make_bars.py N OUT.csv [days|sessions|long]
"""
import sys

import numpy as np


def main():
    bars, path = int(sys.argv[1]), sys.argv[2]
    unit = "D" if sys.argv[3:] == ["days"] else "m"
    sessions = sys.argv[3:] == ["sessions"]
    rng = np.random.default_rng(7)
    j = np.arange(bars)
    long = sys.argv[3:] == ["long"]
    cycle, scale = (65, 150000) if long else (40, 1)
    median = scale * (100 + 2 * np.sin(2 * np.pi * j / cycle) + np.cumsum(rng.normal(0, 0.05, bars)))
    half = scale * (0.3 + 0.1 * rng.random(bars))
    opens = median + rng.uniform(-1, 1, bars) * half
    closes = median + rng.uniform(-1, 1, bars) * half
    start = np.datetime64("2020-01-01", unit)
    steps = j.astype(f"timedelta64[{unit}]")
    if sessions:  # 390 minutes a day from 09:30
        steps = (j // 390) * np.timedelta64(1440, "m") + np.timedelta64(570, "m") + (j % 390).astype("timedelta64[m]")
    times = np.datetime_as_string(start + steps, unit=unit)
    with open(path, "w") as out:
        out.write("time,open,high,low,close\n")
        rows = zip(times, opens, median + half, median - half, closes)
        out.writelines(f"{t},{o:.3f},{h:.3f},{l:.3f},{c:.3f}\n" for t, o, h, l, c in rows)


if __name__ == "__main__":
    main()
