"""The benchmark that chose the trust rule: how often it trusts cycles and
random walks, measured with the built libraries on generated price series.

    CYCLEPERIOD_LIBRARY=build/release/libcycleperiod.so \\
    CYCLEPERIOD_STREAM_LIBRARY=build/release/libcycleperiod_stream.so \\
        PYTHONPATH=python python3 scripts/trust_benchmark.py

prints the guide's table of the library's rule (the `trusted` series) on
the report seeds. With --candidates it prints instead the candidate rules
measured here in numpy, on the tuning seeds, and with --write-series DIR it
writes the report seeds' series as CSV files (date, high, low), for the
test that compares the tool's `trusted` with Python's. With --other it
prints the rule's figures on series unlike those it was chosen on (cycles
buried in a walk, a drifting period, walks with a trend, fat tails,
clustered volatility, mean reversion).

The series:
- cycles of 12, 20, 30 and 40 bars at 2, 3 and 5 % of the price, on a slow
  random drift (0.1 % a bar), 2,000 bars; bars after three periods count;
- random walks of 0.5, 1, 2 and 4 % a bar, 5,000 bars;
- in both, each bar's range drawn around 1.5 times the series' typical
  bar-to-bar move (the mean absolute change of the median), with the median
  placed at random inside the range, so that the range alone cannot tell
  cycles from walks.
"""

import os
import sys

import numpy as np

import cycleperiod

PERIODS = (12, 20, 30, 40)
AMPLITUDES = (0.02, 0.03, 0.05)
STEPS = (0.005, 0.01, 0.02, 0.04)
CYCLE_BARS = 2000
WALK_BARS = 5000
DRIFT = 0.001          # the cycles' slow drift, per bar
RANGE_TO_MOVE = 1.5    # bar range over the typical bar-to-bar move
TUNE_SEEDS = range(0, 6)
REPORT_SEEDS = range(100, 110)

# The goal: at most WALK_GOAL of a walk's bars trusted at every step; on
# cycles of GOAL_PERIODS bars at GOAL_AMPLITUDES, at least RECALL_GOAL of
# the bars trusted, PRECISION_GOAL of the trusted ones within 15 % of the
# true period, and runs of either state RUN_GOAL bars or longer at the median.
WALK_GOAL = 0.06
GOAL_PERIODS = (12, 20, 30)
GOAL_AMPLITUDES = (0.03, 0.05)
RECALL_GOAL = 0.90
PRECISION_GOAL = 0.95
RUN_GOAL = 10
PRECISION_TOLERANCE = 0.15


def pct(share, digits=0):
    """A share as the guide writes percentages: "12 %"."""
    return f"{100 * share:.{digits}f} %"


def ranged_bars(median, rng):
    """High and low around a median path: ranges about RANGE_TO_MOVE times
    the typical move, the median at a random place inside."""
    move = np.mean(np.abs(np.diff(median)))
    ranges = RANGE_TO_MOVE * move * rng.gamma(4.0, 0.25, median.size)
    place = rng.uniform(0.2, 0.8, median.size)
    return median + (1 - place) * ranges, median - place * ranges


def cycle_series(period, amplitude, seed):
    rng = np.random.default_rng([seed, period, int(amplitude * 1000)])
    bars = np.arange(CYCLE_BARS)
    drift = np.exp(np.cumsum(rng.normal(0.0, DRIFT, CYCLE_BARS)))
    phase = rng.uniform(0, 2 * np.pi)
    median = 100 * drift * (1 + amplitude * np.sin(2 * np.pi * bars / period + phase))
    return ranged_bars(median, rng)


def walk_series(step, seed):
    rng = np.random.default_rng([seed, 7, int(step * 1000)])
    median = 100 * np.exp(np.cumsum(rng.normal(0.0, step, WALK_BARS)))
    return ranged_bars(median, rng)


def series_of(seeds):
    """(kind, parameter, amplitude, seed, high, low) of every series."""
    out = []
    for seed in seeds:
        for period in PERIODS:
            for amplitude in AMPLITUDES:
                out.append(("cycle", period, amplitude, seed, *cycle_series(period, amplitude, seed)))
        for step in STEPS:
            out.append(("walk", step, None, seed, *walk_series(step, seed)))
    return out


def runs(flags):
    """The lengths of the runs of True and of False."""
    if flags.size == 0:
        return np.array([]), np.array([])
    edges = np.flatnonzero(np.diff(flags.astype(np.int8))) + 1
    starts = np.concatenate(([0], edges))
    lengths = np.diff(np.concatenate((starts, [flags.size])))
    values = flags[starts]
    return lengths[values], lengths[~values]


class Tally:
    """The figures of one rule over many series."""

    def __init__(self):
        self.cycle = {}  # (period, amplitude) -> [trusted, bars, precise, on runs, off runs]
        self.walk = {}   # step -> [trusted, bars]

    def add(self, kind, parameter, amplitude, trusted, period):
        if kind == "walk":
            t = self.walk.setdefault(parameter, [0, 0])
            counted = trusted[100:]
            t[0] += int(np.sum(counted))
            t[1] += counted.size
            return
        t = self.cycle.setdefault((parameter, amplitude), [0, 0, 0, [], []])
        skip = 3 * parameter
        flags, p = trusted[skip:], period[skip:]
        t[0] += int(np.sum(flags))
        t[1] += flags.size
        t[2] += int(np.sum(flags & (np.abs(p / parameter - 1) <= PRECISION_TOLERANCE)))
        on, off = runs(flags)
        t[3].extend(on)
        t[4].extend(off)

    def recall(self, key):
        t = self.cycle[key]
        return t[0] / t[1]

    def precision(self, key):
        t = self.cycle[key]
        return t[2] / t[0] if t[0] else float("nan")

    def median_runs(self, key):
        t = self.cycle[key]
        on = float(np.median(t[3])) if t[3] else float("nan")
        off = float(np.median(t[4])) if t[4] else float("inf")
        return on, off

    def walk_share(self, step):
        t = self.walk[step]
        return t[0] / t[1]

    def meets(self):
        """How far the rule is from the goal: the shortfalls, none when it
        meets it."""
        misses = []
        for step in STEPS:
            if self.walk_share(step) > WALK_GOAL:
                misses.append(f"walk {pct(step, 1)} {pct(self.walk_share(step), 1)}")
        for period in GOAL_PERIODS:
            for amplitude in GOAL_AMPLITUDES:
                key = (period, amplitude)
                on, off = self.median_runs(key)
                if self.recall(key) < RECALL_GOAL:
                    misses.append(f"recall {period}/{pct(amplitude, 0)} {pct(self.recall(key), 0)}")
                if self.precision(key) < PRECISION_GOAL:
                    misses.append(f"precision {period}/{pct(amplitude, 0)} {pct(self.precision(key), 0)}")
                if min(on, off) < RUN_GOAL:
                    misses.append(f"runs {period}/{pct(amplitude, 0)} {on:g}/{off:g}")
        return misses

    def summary(self):
        """Worst walk share, least recall and precision on the goal's cycles,
        shortest median run there."""
        goal = [(p, a) for p in GOAL_PERIODS for a in GOAL_AMPLITUDES]
        return (max(self.walk_share(s) for s in STEPS), min(self.recall(k) for k in goal),
                min(self.precision(k) for k in goal), min(min(self.median_runs(k)) for k in goal))


def table(tally):
    lines = ["| series | bars trusted | trusted bars within 15 % of the period"
             " | median run trusted, untrusted (bars) |", "|---|---:|---:|---:|"]
    for period in PERIODS:
        for amplitude in AMPLITUDES:
            key = (period, amplitude)
            on, off = tally.median_runs(key)
            goal = period in GOAL_PERIODS and amplitude in GOAL_AMPLITUDES
            mark = "" if goal else " (outside the goal)"
            lines.append(f"| cycle of {period} bars at {pct(amplitude, 0)}{mark} | {pct(tally.recall(key), 0)}"
                         f" | {pct(tally.precision(key), 0)} | {on:g}, {off:g} |")
    for step in STEPS:
        lines.append(f"| random walk, {pct(step, 1)} a bar | {pct(tally.walk_share(step), 1)} | | |")
    return lines


# ---- candidate rules, in numpy, over the smoothed period, the signal-to-noise
# figure and the bars' smoothed range.

def range_average(high, low):
    r = np.zeros(high.size)
    prev = 0.0
    span = high.astype(np.float64) - low.astype(np.float64)
    for k in range(high.size):
        prev = span[k] * 0.2 + prev * 0.8
        r[k] = prev
    return r


def floor_of(range_avg):
    """What the signal-to-noise figure reads on flat bars of this range."""
    with np.errstate(divide="ignore"):
        return 10 * np.log10(0.001 / range_avg ** 2) + 1.9


def ema(x, alpha):
    out = np.empty_like(x)
    prev = x[0]
    for k in range(x.size):
        prev = prev + alpha * (x[k] - prev)
        out[k] = prev
    return out


def stable(period, window, tolerance):
    """Whether every period of the last `window` bars (a number, or one per
    bar) lies within `tolerance` of the bar's (as the library tests it: from
    1 - tolerance to 1 + tolerance times it)."""
    most = int(np.max(window))
    padded = np.concatenate((np.full(most - 1, np.nan), period))
    view = np.lib.stride_tricks.sliding_window_view(padded, most)
    ages = np.arange(most - 1, -1, -1)
    inside = ages[None, :] < np.broadcast_to(window, period.shape)[:, None]
    with np.errstate(invalid="ignore"):
        ok = np.where(inside, (view >= period[:, None] * (1 - tolerance))
                      & (view <= period[:, None] * (1 + tolerance)), True)
    return ok.all(axis=1)


def hold(enter, leave):
    """Trusted from a bar where `enter` holds until one where `leave` does."""
    events = np.where(enter, 1.0, np.where(leave, 0.0, np.nan))
    events[0] = 0.0 if np.isnan(events[0]) else events[0]
    idx = np.where(~np.isnan(events), np.arange(events.size), 0)
    np.maximum.accumulate(idx, out=idx)
    return events[idx] == 1.0


def candidate(measured, threshold, window, tolerance, smoothing=0.0, low=None, per_period=None,
              leave_tolerance=None):
    period, snr, floor = measured
    level = np.maximum(threshold, floor + 6)
    s = ema(np.nan_to_num(snr, nan=-100.0), smoothing) if smoothing else np.nan_to_num(snr, nan=-100.0)
    p = np.nan_to_num(period, nan=0.0)
    w = np.maximum(1, np.ceil(per_period * p)).astype(int) if per_period else window
    inside = (p >= 6.5) & (p <= 49.5)
    steady = stable(p, w, tolerance)
    enter = (s >= level) & steady & inside
    if low is None:
        return enter
    steady_out = steady if leave_tolerance is None else stable(p, w, leave_tolerance)
    leave = (s < level - low) | ~steady_out | ~inside
    return hold(enter & ~leave, leave)


def measure_all(series):
    out = []
    for kind, parameter, amplitude, seed, high, low in series:
        h, l = high.astype(np.float32), low.astype(np.float32)
        period = cycleperiod.cycle_period(h, l, "smooth_period")
        snr = cycleperiod.cycle_period(h, l, "snr")
        out.append((kind, parameter, amplitude, (period, snr, floor_of(range_average(h, l)))))
    return out


# The candidates measured, a family per row group: the SNR alone; with the
# period held within a band over a fixed number of bars; over a span tied
# to the period; a smoothed SNR; and held (hysteresis: once trusted, kept
# while the SNR stays within `low` dB under the threshold). The chosen rule
# is the last; scripts/trust_benchmark.py --candidates prints them all.
CANDIDATES = {
    "SNR 15 alone": dict(threshold=15, window=1, tolerance=10.0),
    "SNR 12 alone": dict(threshold=12, window=1, tolerance=10.0),
    "SNR 15, period within 15 % over 10 bars": dict(threshold=15, window=10, tolerance=0.15),
    "SNR 12, period within 15 % over 10 bars": dict(threshold=12, window=10, tolerance=0.15),
    "SNR 10, period within 15 % over 30 bars": dict(threshold=10, window=30, tolerance=0.15),
    "SNR 10, period within 10 % over 20 bars": dict(threshold=10, window=20, tolerance=0.10),
    "smoothed SNR (0.1) 12, period within 15 % over 10 bars": dict(threshold=12, window=10, tolerance=0.15,
                                                                  smoothing=0.1),
    "SNR 12, period within 15 % over 1 period": dict(threshold=12, window=None, tolerance=0.15, per_period=1.0),
    "SNR 12, period within 15 % over 2 periods": dict(threshold=12, window=None, tolerance=0.15, per_period=2.0),
    "SNR 12, period within 15 % over 2.5 periods": dict(threshold=12, window=None, tolerance=0.15,
                                                         per_period=2.5),
    "SNR 15 held 3 dB, period within 15 % over 10 bars": dict(threshold=15, window=10, tolerance=0.15, low=3),
    "SNR 12 held 3 dB, period within 15 % over 2 periods": dict(threshold=12, window=None, tolerance=0.15,
                                                                 per_period=2.0, low=3),
    "SNR 10 held 3 dB, period within 15 % over 2.5 periods": dict(threshold=10, window=None, tolerance=0.15,
                                                                   per_period=2.5, low=3),
    "SNR 14 held 3 dB, period within 15 % over 2.5 periods": dict(threshold=14, window=None, tolerance=0.15,
                                                                   per_period=2.5, low=3),
    "SNR 12 held 3 dB, period within 15 % over 2.5 periods (chosen)": dict(
        threshold=12, window=None, tolerance=0.15, per_period=2.5, low=3),
}


def run_candidates(seeds, names=None):
    measured = measure_all(series_of(seeds))
    results = []
    for name, kwargs in CANDIDATES.items():
        if names and name not in names:
            continue
        tally = Tally()
        for kind, parameter, amplitude, m in measured:
            tally.add(kind, parameter, amplitude, candidate(m, **kwargs), np.nan_to_num(m[0]))
        results.append((name, tally))
    return results


def library_tally(seeds):
    tally = Tally()
    for kind, parameter, amplitude, seed, high, low in series_of(seeds):
        columns = cycleperiod.cycle_periods(high, low, trusted=True)
        trusted = np.nan_to_num(np.asarray(columns["trusted"])) == 1
        tally.add(kind, parameter, amplitude, trusted, np.nan_to_num(np.asarray(columns["smooth_period"])))
    return tally


def other_series(seed):
    """(name, high, low, true period or None) of series unlike the tuning
    set's: cycles buried in a random walk, a cycle whose period drifts, and
    walks with a trend, fat tails, clustered volatility or mean reversion."""
    rng = np.random.default_rng([seed, 31])
    n = 3000
    bars = np.arange(n)
    out = []
    for period in (12, 20, 30):
        for noise in (0.002, 0.005):
            median = 100 * np.exp(np.cumsum(rng.normal(0.0, noise, n))) * (
                1 + 0.03 * np.sin(2 * np.pi * bars / period))
            out.append((f"cycle of {period} bars at 3 % on a walk of {noise * 100:g} % a bar",
                        *ranged_bars(median, rng), np.full(n, float(period))))
    periods = np.linspace(15, 25, n)
    median = 100 * (1 + 0.03 * np.sin(np.cumsum(2 * np.pi / periods)))
    out.append(("cycle drifting from 15 to 25 bars at 3 %", *ranged_bars(median, rng), periods))
    walks = (
        ("random walk of 1 % a bar with a trend of 0.1 %", rng.normal(0.001, 0.01, n)),
        ("random walk with fat tails (Student t, 3 degrees, 1 %)", 0.01 * rng.standard_t(3, n) / np.sqrt(3)),
        ("random walk with clustered volatility",
         rng.normal(0.0, 0.01, n) * np.exp(0.5 * np.cumsum(rng.normal(0.0, 0.05, n)))),
    )
    for name, steps in walks:
        out.append((name, *ranged_bars(100 * np.exp(np.cumsum(steps)), rng), None))
    for pull in (0.05, 0.2):
        x = np.zeros(n)
        shocks = rng.normal(0.0, 0.01, n)
        for k in range(1, n):
            x[k] = x[k - 1] * (1 - pull) + shocks[k]
        out.append((f"mean-reverting noise (pulled back {pull * 100:g} % a bar)", *ranged_bars(100 * np.exp(x), rng),
                    None))
    return out


def other_table(seeds):
    """The rule as the library runs it on other_series: the share of bars
    trusted, and for cycles the share of trusted bars within 15 % of the
    true period."""
    shares, precise = {}, {}
    for seed in seeds:
        for name, high, low, true in other_series(seed):
            columns = cycleperiod.cycle_periods(high, low, trusted=True)
            skip = 100
            trusted = np.nan_to_num(np.asarray(columns["trusted"]))[skip:] == 1
            shares.setdefault(name, []).append(trusted.mean())
            if true is not None and trusted.any():
                period = np.asarray(columns["smooth_period"])[skip:][trusted]
                precise.setdefault(name, []).append(np.mean(np.abs(period / true[skip:][trusted] - 1) <= 0.15))
    lines = ["| series | bars trusted | trusted bars within 15 % of the period |", "|---|---:|---:|"]
    for name, values in shares.items():
        within = f"{pct(np.mean(precise[name]), 0)}" if name in precise else ""
        lines.append(f"| {name} | {pct(np.mean(values), 1)} | {within} |")
    return lines


def write_series(folder):
    os.makedirs(folder, exist_ok=True)
    days = np.datetime64("2000-01-03") + np.arange(WALK_BARS).astype("timedelta64[D]")
    for kind, parameter, amplitude, seed, high, low in series_of(REPORT_SEEDS[:1]):
        name = f"{kind}-{parameter:g}" + (f"-{amplitude:g}" if amplitude else "") + f"-{seed}.csv"
        with open(os.path.join(folder, name), "w") as out:
            out.write("date,high,low\n")
            for day, h, l in zip(np.datetime_as_string(days[:high.size]), high.astype(np.float32),
                                 low.astype(np.float32)):
                out.write(f"{day},{h!r},{l!r}\n")


def main():
    args = sys.argv[1:]
    if "--write-series" in args:
        write_series(args[args.index("--write-series") + 1])
        return
    if "--other" in args:
        print("\n".join(other_table(REPORT_SEEDS[:5])))
        return
    if "--candidates" in args:
        seeds = REPORT_SEEDS if "--report-seeds" in args else TUNE_SEEDS
        print("| rule | walk bars trusted, worst step | least recall | least precision"
              " | shortest median run (bars) | meets the goal |")
        print("|---|---:|---:|---:|---:|---|")
        for name, tally in run_candidates(seeds):
            walk, recall, precision, run = tally.summary()
            misses = tally.meets()
            print(f"| {name} | {pct(walk, 1)} | {pct(recall, 0)} | {pct(precision, 0)} | {run:g} |"
                  f" {'yes' if not misses else 'no: ' + '; '.join(misses[:2])} |")
        return
    print("\n".join(table(library_tally(REPORT_SEEDS))))


if __name__ == "__main__":
    main()
