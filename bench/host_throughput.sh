#!/usr/bin/env bash
# The command-line host's throughput, timed by hyperfine: rows per second
# and megabytes of input per second, for a 1,000,000-row single-symbol file
# and a long table of 2,000 symbols x 2,520 bars (sorted by time, symbols
# interleaved), each with --jobs 1 and --jobs 8, the CSV written to a file.
# Usage: bench/host_throughput.sh [HOST] [WORK_DIR]
set -euo pipefail
host=${1:-build/bench/tools/cycleperiod}
work=${2:-build/host-bench}
runs=${RUNS:-5}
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

hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
  -n "single symbol --jobs 1" "$host --jobs 1 $work/single.csv -o $work/out-single.csv" \
  -n "single symbol --jobs 8" "$host --jobs 8 $work/single.csv -o $work/out-single.csv" \
  -n "long table --jobs 1" "$host --by symbol --jobs 1 $work/long.csv -o $work/out-long.csv" \
  -n "long table --jobs 8" "$host --by symbol --jobs 8 $work/long.csv -o $work/out-long.csv" \
  >&2

# The table for the README: mean times, rows and megabytes per second.
echo
echo "| run | rows | input | time (mean) | rows per second | MB/s |"
echo "|---|---:|---:|---:|---:|---:|"
awk -F, -v rs="$rows_single" -v rl="$rows_long" -v bs="$bytes_single" -v bl="$bytes_long" '
  NR > 1 {
    gsub(/"/, "", $1)
    rows = $1 ~ /^single/ ? rs : rl; bytes = $1 ~ /^single/ ? bs : bl
    printf "| %s | %d | %.0f MB | %.3f s | %.1f M | %.0f |\n", $1, rows, bytes / 1e6, $2,
           rows / $2 / 1e6, bytes / $2 / 1e6
    mean[$1] = $2
  }
  END {
    printf "\nlong table: --jobs 8 is %.1fx as fast as --jobs 1\n",
           mean["long table --jobs 1"] / mean["long table --jobs 8"]
  }' "$work/times.csv"
