"""Throughput of the Python paths over many symbols: cycleperiod.measure with
one thread and with every core, a plain loop of one call per symbol, a
stream given one symbol's bars in blocks, and cycleperiod.dask.measure on a
local distributed cluster.

    PYTHONPATH=python CYCLEPERIOD_LIBRARY=build/release/libcycleperiod.so \\
        CYCLEPERIOD_STREAM_LIBRARY=build/release/libcycleperiod_stream.so \\
        /usr/bin/python3 bench/python_bench.py [--symbols 2000] [--bars 2520] [--no-dask]

Prints a Markdown table: the best of --repeat runs of each path, in seconds,
millions of rows per second and microseconds per symbol. With --write-csv
FILE it writes the long table as CSV instead, for timing the command-line
host on the same rows:

    /usr/bin/python3 bench/python_bench.py --write-csv build/long.csv
    hyperfine 'build/release/tools/cycleperiod --by symbol --jobs 8 build/long.csv -o build/out.csv'

With --series-only it times one series as a host calls it again and again
(--series-bars, 10,000 by default): cycle_period on float32 arrays and on
float64 Series, against CyclePeriod called through ctypes with glibc's
allocator told to keep freed memory (warm) and with its defaults, taking
turns. The script switches glibc's thresholds with mallopt between turns;
every path but the warm one runs with the defaults. CyclePeriod is also
timed in a new process that has freed no large block yet, where glibc has
not raised its thresholds. The same table is printed first without
--series-only.

With --host PATH it also times the command-line host on the same rows
written as CSV (kept in --work-dir for the next run), taking turns with
measure(by="symbol") at one job and at every core, for the default output
and for all ten, and prints a second table: the host reads the file and
writes its CSV to a file (with its durable commit); measure starts from the
frame in memory and ends with the frame of values. The ratio is measure's
time over the host's at the same outputs and jobs.
"""

import argparse
import ctypes
import ctypes.util
import importlib
import logging
import os
import resource
import subprocess
import sys
import time

import numpy as np
import pandas as pd

import cycleperiod


def long_table(symbols, bars, seed=1):
    """Minute bars of `symbols` random-walk series with a 20-bar cycle, in one
    table sorted by date (symbols interleaved, as in most market files)."""
    rng = np.random.default_rng(seed)
    steps = rng.normal(0.0, 0.01, size=(bars, symbols))
    cycle = 0.02 * np.sin(2 * np.pi * np.arange(bars) / 20.0)[:, None]
    close = 100.0 * np.exp(np.cumsum(steps, axis=0) + cycle)
    spread = close * rng.uniform(0.002, 0.02, size=close.shape)
    dates = pd.date_range("2015-01-02 09:30", periods=bars, freq="min")
    return pd.DataFrame({
        "symbol": np.tile(np.array([f"S{k:04d}" for k in range(symbols)], dtype=object), bars),
        "high": (close + spread).ravel().round(2),  # prices in cents, as quoted
        "low": (close - spread).ravel().round(2),
    }, index=pd.Index(np.repeat(dates, symbols), name="date"))


def best(repeat, run):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def plain_loop(table, outputs):
    """What a user would write without measure: one call per symbol and output."""
    parts = []
    for _, group in table.groupby("symbol", sort=False):
        parts.append(pd.DataFrame({o: cycleperiod.cycle_period(group["high"].to_numpy(), group["low"].to_numpy(), o)
                                   for o in outputs}, index=group.index))
    return pd.concat(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--symbols", type=int, default=2000)
    parser.add_argument("--bars", type=int, default=2520)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--workers", type=int, default=2, help="Dask worker processes (default 2)")
    parser.add_argument("--partitions", type=int, default=16, help="Dask partitions (default 16)")
    parser.add_argument("--outputs", default="smooth_period", help="comma-separated output names")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler instead of a local cluster")
    parser.add_argument("--no-dask", action="store_true", help="leave out the Dask paths")
    parser.add_argument("--write-csv", metavar="FILE", help="write the long table as CSV and stop")
    parser.add_argument("--host", metavar="PATH", help="also time this command-line host on the same rows")
    parser.add_argument("--work-dir", default="build/python-bench",
                        help="where --host keeps the table as CSV and its output (default build/python-bench)")
    parser.add_argument("--host-only", action="store_true", help="with --host: only the comparison with the host")
    parser.add_argument("--series-bars", type=int, default=10_000, help="bars of the one series (default 10,000)")
    parser.add_argument("--series-only", action="store_true", help="only the one series called again and again")
    arguments = parser.parse_args()
    outputs = arguments.outputs.split(",")
    if not arguments.write_csv and not arguments.host_only:
        one_series(arguments)
        if arguments.series_only:
            return
    table = long_table(arguments.symbols, arguments.bars)
    if arguments.write_csv:
        write_csv(table, arguments.write_csv)
        return
    if arguments.host:
        compare_with_host(arguments, table)
        if arguments.host_only:
            return
    rows, symbols = len(table), arguments.symbols
    single = long_table(1, 1_000_000)
    cores = os.cpu_count() or 1

    results = []

    def record(path, seconds, n_rows, n_symbols):
        results.append((path, seconds, n_rows / seconds / 1e6, seconds / n_symbols * 1e6))

    record("one symbol of 1,000,000 bars, measure", best(arguments.repeat, lambda: cycleperiod.measure(
        single, outputs)), len(single), 1)
    record("plain loop, one call per symbol", best(arguments.repeat, lambda: plain_loop(table, outputs)), rows, symbols)
    for jobs in sorted({1, cores}):
        record(f"measure(by='symbol', jobs={jobs})", best(arguments.repeat, lambda: cycleperiod.measure(
            table, outputs, by="symbol", jobs=jobs)), rows, symbols)
    record("Stream.push_many, 1,000,000 bars in blocks of 10,000", best(arguments.repeat, lambda: push_blocks(
        single, 10_000)), len(single), 1)
    if arguments.no_dask:
        report(arguments, rows, symbols, cores, outputs, results)
        return

    from distributed import Client, LocalCluster, wait
    import dask.dataframe as dd
    dask_measure = importlib.import_module("cycleperiod.dask").measure

    if arguments.scheduler:
        client, cluster, where = Client(arguments.scheduler), None, f"the cluster at {arguments.scheduler}"
    else:
        cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.ERROR)
        client, where = Client(cluster), f"a local cluster of {arguments.workers} worker processes"
    # The data already in the workers, as when read there; the results left
    # there, as when written out from there.
    by_time = client.persist(dd.from_pandas(table, npartitions=arguments.partitions))
    by_symbol = client.persist(by_time.shuffle(on="symbol"))
    wait([by_time, by_symbol])
    for label, ddf, shuffle in [("sorted by time (shuffled)", by_time, None),
                                ("grouped by symbol (no shuffle)", by_symbol, False)]:
        times = []
        for run in range(arguments.repeat):
            # New task names each time, so that no result of a previous run is reused.
            fresh = ddf.map_partitions(lambda part: part, token=f"bench-input-{run}")
            start = time.perf_counter()
            result = client.persist(dask_measure(fresh, outputs=outputs, shuffle=shuffle))
            wait(result)
            times.append(time.perf_counter() - start)
            client.cancel(result)
        record(f"dask.measure, {arguments.partitions} partitions {label}, {where}", min(times), rows, symbols)
    client.close()
    if cluster is not None:
        cluster.close()

    report(arguments, rows, symbols, cores, outputs, results)


def write_csv(table, path):
    table.to_csv(path, float_format="%.2f", date_format="%Y-%m-%d %H:%M")


def compare_with_host(arguments, table):
    """measure(by="symbol") and the host on the same rows, taking turns: the
    default output and all ten, at one job and at every core."""
    os.makedirs(arguments.work_dir, exist_ok=True)
    csv = os.path.join(arguments.work_dir, f"long-{arguments.symbols}x{arguments.bars}.csv")
    if not os.path.exists(csv):
        write_csv(table, csv + ".part")
        os.replace(csv + ".part", csv)
    out = os.path.join(arguments.work_dir, "host-out.csv")
    cores = os.cpu_count() or 1
    cases = [(label, names, option, jobs) for label, names, option in [
        ("smooth period (the default)", ["smooth_period"], []),
        ("all ten", list(cycleperiod.OUTPUTS), ["--all"])] for jobs in sorted({1, cores})]
    best = {}
    for _ in range(arguments.repeat):
        for label, names, option, jobs in cases:
            command = [arguments.host, "--by", "symbol", "--jobs", str(jobs), *option, csv, "-o", out]
            for side, run in (("python", lambda: cycleperiod.measure(table, names, by="symbol", jobs=jobs)),
                              ("host", lambda: subprocess.run(command, check=True))):
                load = os.getloadavg()[0]
                start = time.perf_counter()
                run()
                seconds = time.perf_counter() - start
                key = (label, jobs, side)
                if key not in best or seconds < best[key][0]:
                    best[key] = (seconds, load)
    print(f"{arguments.symbols} symbols x {arguments.bars} bars ({len(table):,} rows), {cores} cores, "
          f"best of {arguments.repeat} turns each; the host: {arguments.host}\n")
    print("| outputs | jobs | measure: s | host: s | ratio | load (1 min) |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, _, _, jobs in cases:
        (python, load_python), (host, load_host) = best[(label, jobs, "python")], best[(label, jobs, "host")]
        print(f"| {label} | {jobs} | {python:.3f} | {host:.3f} | {python / host:.2f} | "
              f"{load_python:.1f}, {load_host:.1f} |")
    print()


_FRESH = """
import resource, sys, time
import numpy as np
import cycleperiod
from cycleperiod._batch import cycle_period_at
bars, calls, turns = map(int, sys.argv[1:])
high = (100 + np.random.default_rng(1).standard_normal(bars).cumsum() * 0.1).astype(np.float32)
low, result = high - np.float32(1), np.empty(bars, dtype=np.float32)
cycle_period_at(high.ctypes.data, low.ctypes.data, 1, bars, result.ctypes.data)
before, best = resource.getrusage(resource.RUSAGE_SELF).ru_minflt, 1e9
for _ in range(turns):
    start = time.perf_counter()
    for _ in range(calls):
        cycle_period_at(high.ctypes.data, low.ctypes.data, 1, bars, result.ctypes.data)
    best = min(best, (time.perf_counter() - start) / calls)
print(best, resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before)
"""


def fresh_process(bars, calls, turns):
    """CyclePeriod with glibc's defaults in a new process that has freed no
    large block yet (glibc raises its thresholds after the first): the best
    seconds a call and the page faults of all calls."""
    run = subprocess.run([sys.executable, "-c", _FRESH, str(bars), str(calls), str(turns)], check=True,
                         capture_output=True, text=True)
    seconds, faults = run.stdout.split()
    return float(seconds), int(faults)


# glibc's mallopt parameters, and the values of its defaults.
_M_TRIM_THRESHOLD, _M_MMAP_THRESHOLD = -1, -3
_GLIBC_DEFAULT, _KEPT = 128 * 1024, 1 << 30


def one_series(arguments):
    """cycle_period on one series, called again and again, against CyclePeriod
    with freed memory kept and with glibc's defaults, taking turns."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"))

    def allocator(keep):
        libc.mallopt(_M_MMAP_THRESHOLD, 32 << 20 if keep else _GLIBC_DEFAULT)
        libc.mallopt(_M_TRIM_THRESHOLD, _KEPT if keep else _GLIBC_DEFAULT)

    bars = arguments.series_bars
    frame = long_table(1, bars)
    series_high, series_low = frame["high"].reset_index(drop=True), frame["low"].reset_index(drop=True)
    high, low = series_high.to_numpy(np.float32), series_low.to_numpy(np.float32)
    result = np.empty(bars, dtype=np.float32)
    from cycleperiod._batch import cycle_period_at

    def library():
        cycle_period_at(high.ctypes.data, low.ctypes.data, 1, bars, result.ctypes.data)

    paths = [
        ("CyclePeriod, freed memory kept (warm)", True, library),
        ("CyclePeriod, glibc's defaults", False, library),
        ("cycle_period, float32 arrays", False, lambda: cycleperiod.cycle_period(high, low)),
        ("cycle_period, float64 Series", False, lambda: cycleperiod.cycle_period(series_high, series_low)),
    ]
    calls = max(5, 500_000 // bars)
    turns = max(arguments.repeat, 5)
    best, faults = {}, {}
    for _ in range(turns):
        for label, keep, run in paths:
            allocator(keep)
            run()  # the heap as this setting leaves it
            before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
            start = time.perf_counter()
            for _ in range(calls):
                run()
            seconds = (time.perf_counter() - start) / calls
            best[label] = min(best.get(label, seconds), seconds)
            faults[label] = faults.get(label, 0) + resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before
    allocator(False)
    fresh = fresh_process(bars, calls, turns)
    best["CyclePeriod, glibc's defaults, a fresh process"], faults["CyclePeriod, glibc's defaults, a fresh process"] = fresh
    paths.insert(2, ("CyclePeriod, glibc's defaults, a fresh process", False, None))
    warm = best[paths[0][0]]
    print(f"One series of {bars:,} bars called again and again, smooth period; the best of "
          f"{turns} turns of {calls} calls\n")
    print("| path | µs per call | ns per bar | share of CyclePeriod, warm | page faults per call |")
    print("|---|---:|---:|---:|---:|")
    for label, _, _ in paths:
        print(f"| {label} | {best[label] * 1e6:.1f} | {best[label] / bars * 1e9:.1f} | {best[label] / warm:.2f} | "
              f"{faults[label] / (turns * calls):.0f} |")
    print()


def push_blocks(bars, size):
    stream, high, low = cycleperiod.Stream(), bars["high"].to_numpy(), bars["low"].to_numpy()
    for start in range(0, len(high), size):
        stream.push_many(high[start:start + size], low[start:start + size])


def report(arguments, rows, symbols, cores, outputs, results):
    print(f"{symbols} symbols x {arguments.bars} bars ({rows:,} rows), outputs {', '.join(outputs)}, "
          f"{cores} cores, best of {arguments.repeat}\n")
    print("| path | seconds | M rows/s | µs per symbol |")
    print("|---|---:|---:|---:|")
    for path, seconds, rate, per_symbol in results:
        print(f"| {path} | {seconds:.3f} | {rate:.1f} | {per_symbol:.0f} |")


if __name__ == "__main__":
    main()
