#!/usr/bin/env bash
# The command-line host's throughput, timed by hyperfine, side by side in
# one run, the CSV written to a file (with the host's durable commit):
# - a 1,000,000-row single-symbol file at --jobs 1, as a ratio to the floor
#   (bench/host_floor.cpp: the same columns read with from_chars, the bars
#   pushed through a stream, the rows written with to_chars and synced, on
#   one thread); the two outputs must be the same bytes;
# - a long table of 2,000 symbols x 2,520 bars (sorted by time, symbols
#   interleaved) at --jobs 1 and at each N of $JOBS, the speed-up over
#   --jobs 1 and the cores used (CPU time over wall time);
# - the single-symbol run to /dev/null, alone and as many copies at once as
#   the most jobs: how much work the machine does when its cores run apart,
#   the ceiling of any speed-up from jobs;
# - the long table split by symbol into as many files as the most jobs, all
#   in one run at that many jobs: each file read, measured and written on a
#   thread of its own, no row passed between threads, the ceiling of any
#   layout of the long table's work over threads;
# and the rows and megabytes per second of every run, the CPU time of each
# --jobs N over that of --jobs 1 (what the threads cost beyond the work
# itself, less sensitive than the wall time to other load), and the
# machine's load average before and after (other work on the machine slows
# the runs with many jobs most).
# Usage: bench/host_throughput.sh [HOST] [WORK_DIR]
# Environment: RUNS (default 10), JOBS (default "2 <all cores>"), FLOOR
# (default: host_floor of the same build).
set -euo pipefail
host=${1:-build/bench/tools/cycleperiod}
work=${2:-build/host-bench}
mkdir -p "$work"

# Day n (from 1970-01-01) as YYYY-MM-DD, in awk (H. Hinnant's civil_from_days).
civil='function civil(n,  z, era, doe, yoe, doy, mp, d, m, y) {
  z = n + 719468; era = int(z / 146097); doe = z - era * 146097
  yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
  y = yoe + era * 400; doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
  mp = int((5 * doy + 2) / 153); d = doy - int((153 * mp + 2) / 5) + 1
  m = mp < 10 ? mp + 3 : mp - 9
  return sprintf("%04d-%02d-%02d", y + (m <= 2), m, d)
}'

# One symbol, minute bars of a trading day (09:30 to 15:59), a cycle plus noise.
if [ ! -s "$work/single.csv" ]; then
  awk "$civil"'BEGIN {
    print "time,open,high,low,close"
    for (i = 0; i < 1000000; i++) {
      day = 10957 + int(i / 390); minute = 570 + i % 390
      m = 100 + 10 * sin(i * 0.05) + 0.001 * i + 0.3 * sin(i * 2.1)
      printf "%s %02d:%02d,%.2f,%.2f,%.2f,%.2f\n", civil(day), int(minute / 60), minute % 60,
             m, m + 0.5 + 0.25 * cos(i * 1.7), m - 0.5, m + 0.1
    }
  }' > "$work/single.csv"
fi

# 2,000 symbols over 2,520 days, one row per symbol and day, sorted by day.
if [ ! -s "$work/long.csv" ]; then
  awk "$civil"'BEGIN {
    print "date,symbol,high,low"
    for (d = 0; d < 2520; d++) {
      date = civil(10957 + d)
      for (s = 0; s < 2000; s++) {
        m = 20 + s % 97 + 3 * sin(d * (0.1 + s % 13 * 0.02) + s) + 0.5 * sin(d * 1.9 + s)
        printf "%s,S%04d,%.2f,%.2f\n", date, s, m + 0.5, m - 0.5
      }
    }
  }' > "$work/long.csv"
fi

rows_single=$(($(wc -l < "$work/single.csv") - 1))
rows_long=$(($(wc -l < "$work/long.csv") - 1))
bytes_single=$(wc -c < "$work/single.csv")
bytes_long=$(wc -c < "$work/long.csv")

floor=${FLOOR:-$(dirname "$host")/../bench/host_floor}
if [ ! -x "$floor" ]; then
  echo "host_throughput.sh: no floor program at $floor: build the bench preset, or set FLOOR" >&2
  exit 1
fi
jobs_list=${JOBS:-"2 $(nproc)"}
runs=${RUNS:-10}

# Each run writes new files: the outputs of the run before are removed
# first, outside the timing, as freeing a file of a few hundred megabytes
# can take tens of milliseconds (ext4 with online discard frees it
# synchronously), whichever program wrote it.
commands=()
add() {  # NAME COMMAND [OUTPUTS]
  local prepare=true
  [ $# -lt 3 ] || prepare="rm -rf $3"
  commands+=(-n "$1" --prepare "$prepare" "$2")
}
add "floor" "$floor $work/single.csv $work/out-floor.csv" "$work/out-floor.csv"
add "single symbol --jobs 1" "$host --jobs 1 $work/single.csv -o $work/out-single.csv" \
  "$work/out-single.csv"
for n in 1 $jobs_list; do
  add "long table --jobs $n" "$host --by symbol --jobs $n $work/long.csv -o $work/out-long-$n.csv" \
    "$work/out-long-$n.csv"
done
# What the machine gives when its cores run apart: the single-symbol run
# alone and as many copies at once as the most jobs, each on one thread,
# writing to /dev/null (so that the disk is not shared either).
copies=$(printf '%s\n' $jobs_list | sort -n | tail -n 1)
add "single symbol --jobs 1 to /dev/null" "$host --jobs 1 $work/single.csv -o /dev/null"
add "$copies copies of it at once" \
  "for i in \$(seq $copies); do $host --jobs 1 $work/single.csv -o /dev/null & done; wait"
split="$work/split-$copies"
if [ ! -s "$split/part0.csv" ]; then
  mkdir -p "$split"
  awk -F, -v parts="$copies" -v dir="$split" 'NR == 1 { header = $0; next }
    { file = dir "/part" (substr($2, 2) % parts) ".csv"
      if (!(file in started)) { print header > file; started[file] = 1 }
      print > file }' "$work/long.csv"
fi
add "long table as $copies files --jobs $copies" \
  "$host --by symbol --jobs $copies --out-dir $work/out-split $split/part*.csv" "$work/out-split"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" "${commands[@]}" >&2
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The floor does the host's work only if it writes the host's bytes; and
# every number of jobs writes the same bytes.
cmp "$work/out-floor.csv" "$work/out-single.csv" ||
  { echo "host_throughput.sh: the floor's output differs from the host's" >&2; exit 1; }
for n in $jobs_list; do
  cmp "$work/out-long-1.csv" "$work/out-long-$n.csv" ||
    { echo "host_throughput.sh: --jobs $n writes other bytes than --jobs 1" >&2; exit 1; }
done
# The split files' rows are the long table's, in another order.
cmp <(tail -q -n +2 "$work"/out-split/*.csv | sort) <(tail -n +2 "$work/out-long-1.csv" | sort) ||
  { echo "host_throughput.sh: the split files give other rows than the long table" >&2; exit 1; }

# Medians; CPU time (user + system, means) over the mean wall time.
echo
echo "| run | rows | input | time (median) | rows per second | MB/s | CPU / wall |"
echo "|---|---:|---:|---:|---:|---:|---:|"
awk -F, -v rs="$rows_single" -v rl="$rows_long" -v bs="$bytes_single" -v bl="$bytes_long" \
    -v copies="$copies" '
  NR > 1 {
    gsub(/"/, "", $1)
    rows = $1 ~ /^long/ ? rl : rs; bytes = $1 ~ /^long/ ? bl : bs
    if ($1 ~ /copies/) { rows *= copies; bytes *= copies; copiesRun = $1 }
    if ($1 ~ /files/) filesRun = $1
    printf "| %s | %d | %.0f MB | %.3f s | %.1f M | %.0f | %.2f |\n", $1, rows, bytes / 1e6, $4,
           rows / $4 / 1e6, bytes / $4 / 1e6, ($5 + $6) / $2
    median[$1] = $4
    cpu[$1] = $5 + $6
  }
  END {
    printf "\nsingle symbol, --jobs 1: %.2f times the floor\n",
           median["single symbol --jobs 1"] / median["floor"]
    printf "%s: %.2f times the work of one in the same time\n", copiesRun,
           copies * median["single symbol --jobs 1 to /dev/null"] / median[copiesRun]
    printf "long table as %d files, one thread each: %.2f times as fast as --jobs 1, %.2f times its CPU time\n",
           copies, median["long table --jobs 1"] / median[filesRun], cpu[filesRun] / cpu["long table --jobs 1"]
    for (run in median) {
      if (run ~ /^long table --jobs / && run != "long table --jobs 1")
        printf "%s: %.2f times as fast as --jobs 1, %.2f times its CPU time\n", run,
               median["long table --jobs 1"] / median[run], cpu[run] / cpu["long table --jobs 1"]
    }
  }' "$work/times.csv"
echo "load average (1, 5, 15 min): $load_before before, $load_after after, on $(nproc) cores"
