"""The figures of the README's guide to reading the results, measured with
the built library on generated price series.

    CYCLEPERIOD_LIBRARY=build/release/libcycleperiod.so \\
    CYCLEPERIOD_STREAM_LIBRARY=build/release/libcycleperiod_stream.so PYTHONPATH=python \\
        python3 scripts/guide_figures.py

prints four Markdown tables: how many bars the smoothed period takes to
settle on clean cycles, what cycles longer than the measurable range read
as, the signal-to-noise figure on clean cycles, noisy cycles and random
walks, and how the trust rule (the library's `trusted` series, which needs
CYCLEPERIOD_STREAM_LIBRARY too) reads them at price scales from
0.01 to 100,000. The series are generated here with fixed seeds, so every
run prints the same figures.

    ... python3 scripts/guide_figures.py --walk-shares > tools/cycleperiod/draw/walk_shares.h

writes instead the charts' trust threshold (the header's) and margin, and
the share of a random walk's bars whose figure is at or above each whole
decibel (WalkShareAbove), and

    ... python3 scripts/guide_figures.py --cycle-vs-walk build/cycle-vs-walk.csv

writes the guide's example of the trust shading: 300 daily bars of a clean
20-bar cycle, then 300 of a random walk with the same bar range.
"""

import os
import sys

import numpy as np

import cycleperiod

SAMPLE = os.path.join(os.path.dirname(__file__), "..", "data", "goog-2004-2008.csv")

START_PHASES = 8   # clean cycles are started at this many evenly spaced phases
TICKS_PER_BAR = 8  # the noisy series are paths of ticks, gathered into bars
SNR_BARS = 2000    # bars per generated series for the signal-to-noise table
SNR_SKIP = 100     # bars left out of the statistics while the smoothing settles
SNR_SERIES = 10    # independent series per row of the table


def clean_cycle(period, bars, phase=0.0):
    """A median of 100 + sin(2 pi j / period + phase), bars one unit high."""
    median = 100 + np.sin(2 * np.pi * np.arange(bars) / period + phase)
    return median + 0.5, median - 0.5


def tick_bars(ticks):
    """Bars of TICKS_PER_BAR ticks each: the highest and the lowest tick."""
    grouped = ticks.reshape(-1, TICKS_PER_BAR)
    return grouped.max(axis=1), grouped.min(axis=1)


def tick_cycle(period, bars, amplitude=1.0, noise=0.0, rng=None, level=100.0):
    """A sine of `period` bars sampled by ticks, with Gaussian noise per tick."""
    time = np.arange(bars * TICKS_PER_BAR) / TICKS_PER_BAR
    ticks = amplitude * np.sin(2 * np.pi * time / period)
    if noise:
        ticks = ticks + rng.normal(0.0, noise, ticks.size)
    return tick_bars(level + ticks)


def random_walk(bars, step, rng, level=100.0):
    """Gaussian steps per tick, started at `level`."""
    return tick_bars(level + np.cumsum(rng.normal(0.0, step, bars * TICKS_PER_BAR)))


def settled_from(values, target, tolerance):
    """The first bar from which every value lies within tolerance of target."""
    outside = np.nonzero(~(np.abs(values - target) <= tolerance * target))[0]
    return 0 if outside.size == 0 else int(outside[-1]) + 1


def settling_table():
    rows = []
    for period in (10, 20, 40):
        first, settled, snr_settled, ends = [], [], [], []
        for k in range(START_PHASES):
            high, low = clean_cycle(period, 600, 2 * np.pi * k / START_PHASES)
            smooth = cycleperiod.cycle_period(high, low)
            first.append(int(np.nonzero(smooth > 0)[0][0]))
            settled.append(settled_from(smooth, period, 0.10))
            ends.append(smooth[300:])
            # The measure swings with the cycle: settled once it stays within
            # 1 dB of the band it keeps from bar 300 on.
            snr = cycleperiod.cycle_period(high, low, "snr")
            band = snr[300:]
            outside = ~((snr >= band.min() - 1.0) & (snr <= band.max() + 1.0))
            snr_settled.append(int(np.nonzero(outside)[0][-1]) + 1)
        tail = np.concatenate(ends)
        rows.append(
            f"| {period} | {span(first)} | {span(settled)} | {tail.min():.1f} to {tail.max():.1f}"
            f" | {span(snr_settled)} |"
        )
    return [
        "| clean cycle (bars) | first bar with a period | period within 10 % from bar"
        " | period after bar 300 | signal-to-noise within 1 dB from bar |",
        "|---:|---:|---:|---:|---:|",
        *rows,
    ]


def long_cycle_table():
    rows = []
    for period in (50, 60, 80):
        measured, held, never = [], 0, 0
        for k in range(START_PHASES):
            high, low = clean_cycle(period, 600, 2 * np.pi * k / START_PHASES)
            tail = cycleperiod.cycle_period(high, low)[300:]
            if np.all(tail == 0):
                never += 1
            elif np.all(tail == tail[0]) and not found_after(high, low, 300):
                held += 1
            else:
                measured.append(tail)
        parts = []
        if measured:
            values = np.concatenate(measured)
            parts.append(f"{values.min():.1f} to {values.max():.1f}, measured"
                         f" ({len(measured)} of {START_PHASES} phases)")
        if held:
            parts.append(f"{tail_value(period, held)} found in the first bars and held, never measured again"
                         f" ({held} of {START_PHASES})")
        if never:
            parts.append(f"0, never measured ({never} of {START_PHASES})")
        rows.append(f"| {period} | {'; '.join(parts)} |")
    # A cycle that lengthens past the range: 20 bars, then 60 from bar 200 on.
    bars = np.arange(600)
    median = np.where(bars < 200, np.sin(2 * np.pi * bars / 20), np.sin(2 * np.pi * (bars - 200) / 60))
    smooth = cycleperiod.cycle_period(100 + median + 0.5, 100 + median - 0.5)
    rows.append(
        f"| 20, then 60 from bar 200 | {smooth[199]:.1f} at bar 199, {smooth[230]:.1f} at bar 230, "
        f"{smooth[300:].min():.0f} from bar 300 to the end |"
    )
    return [
        "| clean cycle (bars) | smoothed period after bar 300, by starting phase |",
        "|---|---|",
        *rows,
    ]


def found_after(high, low, bar):
    """Whether any backward sum from `bar` on passed a full turn: the
    instantaneous period changes only then, or where it is first found."""
    delta = cycleperiod.cycle_period(high, low, "delta_phase")
    sums = np.array([delta[max(0, l - 50):l + 1][::-1].cumsum().max() for l in range(bar, len(delta))])
    return bool(np.any(sums > 360))


def tail_value(period, held):
    values = set()
    for k in range(START_PHASES):
        high, low = clean_cycle(period, 600, 2 * np.pi * k / START_PHASES)
        tail = cycleperiod.cycle_period(high, low)[300:]
        if tail[0] != 0 and np.all(tail == tail[0]):
            values.add(f"{tail[0]:.0f}")
    return " or ".join(sorted(values))


def snr_percentiles(label, make):
    values = []
    for seed in range(SNR_SERIES):
        high, low = make(np.random.default_rng(seed))
        values.append(cycleperiod.cycle_period(high, low, "snr")[SNR_SKIP:])
    return np.percentile(np.concatenate(values), [10, 50, 90])


def snr_row(label, make):
    low10, median, high90 = snr_percentiles(label, make)
    return f"| {label} | {median:.1f} | {low10:.1f} to {high90:.1f} |"


def snr_table():
    n = SNR_BARS
    rows = [snr_row(f"clean {p}-bar cycle", lambda rng, p=p: tick_cycle(p, n)) for p in (10, 20, 40)]
    for noise in (0.1, 0.2, 0.5, 1.0):
        rows.append(snr_row(f"20-bar cycle, noise {noise:g} per tick",
                            lambda rng, s=noise: tick_cycle(20, n, noise=s, rng=rng)))
    rows.append(snr_row("random walk, step 0.2 per tick", lambda rng: random_walk(n, 0.2, rng)))
    rows.append(snr_row("random walk, step 2 per tick", lambda rng: random_walk(n, 2.0, rng)))
    rows.append(snr_row("random walk near 1.0, step 0.0005 per tick",
                        lambda rng: random_walk(n, 0.0005, rng, level=1.0)))
    rows.append(snr_row("20-bar cycle, amplitude 0.01, near 1.0",
                        lambda rng: tick_cycle(20, n, amplitude=0.01, level=1.0)))
    walk90 = snr_percentiles("", lambda rng: random_walk(n, 0.2, rng))[2]
    rows.append(sample_row(walk90))
    for ratio in (0.5, 1.0, 2.0, 4.0):
        rows.append(snr_row(f"clean 20-bar cycle, amplitude {ratio:g} x a fixed bar range",
                            lambda rng, a=ratio: clean_20_fixed_range(n, a)))
    return [
        "| series (amplitude 1 near a price of 100 unless said) | median dB | 10th to 90th percentile |",
        "|---|---:|---:|",
        *rows,
    ]


def sample_row(walk90):
    """The bundled sample, daily bars of a real share, and how often it
    reads above the random walk's 90th percentile."""
    header = open(SAMPLE).readline().strip().split(",")
    columns = (header.index("high"), header.index("low"))
    table = np.genfromtxt(SAMPLE, delimiter=",", skip_header=1, usecols=columns)
    snr = cycleperiod.cycle_period(table[:, 0], table[:, 1], "snr")[SNR_SKIP:]
    low10, median, high90 = np.percentile(snr, [10, 50, 90])
    above = np.mean(snr > walk90) * 100
    return (f"| the bundled sample (Google, {len(table)} daily bars; {above:.0f} % of them above"
            f" {walk90:.1f} dB)"
            f" | {median:.1f} | {low10:.1f} to {high90:.1f} |")


def clean_20_fixed_range(bars, amplitude):
    median = 100 + amplitude * np.sin(2 * np.pi * np.arange(bars) / 20)
    return median + 0.5, median - 0.5


# The trust rule is the stream library's (the `trusted` series, which needs
# CYCLEPERIOD_STREAM_LIBRARY): its threshold is raised to TRUST_MARGIN dB
# above what flat bars of each bar's smoothed range read (the power's floor,
# where the measure tells nothing). The charts' legend quotes the floor
# reading of flat bars of the chart's median range.
HEADER = os.path.join(os.path.dirname(__file__), "..", "include", "cycleperiod_stream.h")


def header_threshold():
    """The trust rule's threshold unless one is given, from the header."""
    with open(HEADER) as header:
        for line in header:
            if line.startswith("#define CYCLEPERIOD_TRUST_BELOW_DB "):
                return float(line.split()[2])
    raise SystemExit(f"{HEADER} defines no CYCLEPERIOD_TRUST_BELOW_DB")


TRUST_DEFAULT = header_threshold()
TRUST_MARGIN = 6.0
SCALES = (0.01, 0.1, 1, 3, 10, 100, 1000, 100000)
VOLATILITIES = (0.002, 0.005)  # relative step per tick


def relative_walk(level, step, rng, bars=SNR_BARS):
    return tick_bars(level * np.exp(np.cumsum(rng.normal(0.0, step, bars * TICKS_PER_BAR))))


def relative_cycle(level, period, noise, rng, bars=SNR_BARS, amplitude=0.03):
    time = np.arange(bars * TICKS_PER_BAR) / TICKS_PER_BAR
    ticks = 1 + amplitude * np.sin(2 * np.pi * time / period) + rng.normal(0.0, noise, time.size)
    return tick_bars(level * ticks)


def floor_reading(high, low):
    """The figure of flat bars with the series' median range and level."""
    rng = float(np.median(high - low))
    level = float(np.median((high + low) / 2))
    flat = np.full(200, level)
    return float(cycleperiod.cycle_period(flat + rng / 2, flat - rng / 2, "snr")[-1])


def trusted_share(series, threshold=TRUST_DEFAULT):
    passed = total = 0
    for high, low in series:
        trusted = cycleperiod.cycle_period(high, low, "trusted", trust_below=threshold)[SNR_SKIP:]
        passed += np.sum(trusted == 1)
        total += trusted.size
    return 100.0 * passed / total


def trust_table():
    rows = []
    for level in SCALES:
        for step in VOLATILITIES:
            walks = [relative_walk(level, step, np.random.default_rng(k)) for k in range(SNR_SERIES)]
            cycles = [relative_cycle(level, p, step / 2, np.random.default_rng(k))
                      for k, p in enumerate((10, 20, 40) * 3)]
            snr = np.concatenate([cycleperiod.cycle_period(h, l, "snr")[SNR_SKIP:] for h, l in walks])
            low10, median, high90 = np.percentile(snr, [10, 50, 90])
            plain = 100.0 * np.mean(snr >= TRUST_DEFAULT)
            rows.append(
                f"| {level:g} | {step * 100:g} % | {floor_reading(*walks[0]):.1f} | {median:.1f}"
                f" ({low10:.1f} to {high90:.1f}) | {plain:.0f} % | {trusted_share(walks):.0f} %"
                f" | {trusted_share(cycles):.0f} % |")
    return [
        "| price | step per tick | floor reading dB | random walk median dB (10th to 90th)"
        f" | walk bars at {TRUST_DEFAULT:g} dB or more | walk bars trusted | 3 % cycle bars trusted |",
        "|---:|---:|---:|---:|---:|---:|---:|",
        *rows,
    ]


def walk_shares():
    """The header of the walk's shares by whole decibel, at a price (100)
    where the floor is far below."""
    snr = np.concatenate([
        cycleperiod.cycle_period(*relative_walk(100.0, step, np.random.default_rng(k)), "snr")[SNR_SKIP:]
        for k in range(SNR_SERIES) for step in VOLATILITIES])
    lines = [
        "// Generated by scripts/guide_figures.py --walk-shares; do not edit.",
        "// The share of a random walk's bars (prices near 100, steps of 0.2 % and",
        "// 0.5 % per tick) whose signal-to-noise figure is at or above each",
        "// whole decibel from WalkSharesFirstDb on, in percent.",
        "#pragma once",
        "",
        "namespace cycleperiod::cli {",
        "",
        f"inline constexpr double TrustDefaultDb = {TRUST_DEFAULT:g};",
        f"inline constexpr double TrustMarginDb = {TRUST_MARGIN:g};",
        "inline constexpr int WalkSharesFirstDb = -10;",
        "inline constexpr double WalkShares[] = {",
    ]
    for db in range(-10, 41):
        value = f"{100.0 * np.mean(snr >= db):.2f},"
        lines.append(f"    {value:<7}  // {db} dB")  # aligned as clang-format aligns them
    lines += ["};", "", "}  // namespace cycleperiod::cli"]
    return lines


def cycle_vs_walk(path):
    rng = np.random.default_rng(11)
    bars = np.arange(600)
    median = 100 + 3 * np.sin(2 * np.pi * bars / 20)
    walk = median[299] + np.cumsum(rng.normal(0.0, 1.0, 300))
    median[300:] = walk
    days = np.datetime64("2023-01-02") + bars.astype("timedelta64[D]")
    with open(path, "w") as out:
        out.write("date,high,low\n")
        for day, m in zip(np.datetime_as_string(days), median):
            out.write(f"{day},{m + 0.5:.4f},{m - 0.5:.4f}\n")


def span(values):
    return f"{min(values)}" if min(values) == max(values) else f"{min(values)} to {max(values)}"


def main():
    if "--cycle-vs-walk" in sys.argv[1:]:
        cycle_vs_walk(sys.argv[sys.argv.index("--cycle-vs-walk") + 1])
        return
    if "--walk-shares" in sys.argv[1:]:
        print("\n".join(walk_shares()))
        return
    print(f"Smoothed period on clean cycles, {START_PHASES} starting phases each (bars counted from 0):\n")
    print("\n".join(settling_table()))
    print("\nCycles at and beyond the measurable range:\n")
    print("\n".join(long_cycle_table()))
    print(f"\nSignal-to-noise, bars {SNR_SKIP} to {SNR_BARS - 1} of {SNR_SERIES} series per row,"
          f" bars of {TICKS_PER_BAR} ticks:\n")
    print("\n".join(snr_table()))
    print(f"\nThe trust rule ({TRUST_DEFAULT:g} dB, or the floor reading + {TRUST_MARGIN:g} dB"
          f" where that is higher) at each price scale, {SNR_SERIES} series per row:\n")
    print("\n".join(trust_table()))


if __name__ == "__main__":
    main()
