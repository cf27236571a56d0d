#!/usr/bin/env bash
# The command-line host's throughput, timed by hyperfine, side by side: every
# run once per round, the rounds one after another (so that a change in the
# machine's load touches every run alike), the CSV written to a file (with
# the host's durable commit):
# - a 1,000,000-row single-symbol file at --jobs 1, as a ratio to the floor
#   (bench/host_floor.cpp: the same columns read with from_chars, the bars
#   pushed through a stream, the rows written with to_chars and synced, on
#   one thread); the two outputs must be the same bytes;
# - a long table of 2,000 symbols x 2,520 bars (sorted by time, symbols
#   interleaved) at --jobs 1 and at each N of $JOBS: the speed-up over the
#   fastest --jobs 1 run (a single thread's speed varies with the core it
#   lands on), and the cores used (CPU time over wall time);
# - the machine's ceiling for each N: the long table split by symbol into N
#   files, measured in one run at --jobs N (each file read, measured and
#   written on a thread of its own, no row passed between threads) by the
#   build this work started from (so that a slower multi-file path cannot
#   lower the bar), with jemalloc and transparent huge pages preloaded (so
#   that it is not bound by page faults): --jobs N on the one file, with the
#   default allocator, as a ratio to it (the median of the rounds' ratios);
# - the single-symbol run to /dev/null, alone and as many copies at once as
#   the most jobs: how much work the machine does when its cores run apart;
# and the rows and megabytes per second of every run, the CPU time of each
# --jobs N over that of --jobs 1 (what the threads cost beyond the work
# itself), and the machine's load average before and after (other work on
# the machine slows the runs with many jobs most).
# Usage: bench/host_throughput.sh [HOST] [WORK_DIR]
# Environment: RUNS (rounds, default 10), JOBS (default 2, 4, ... up to all
# cores), FLOOR (default: host_floor of the same build), CEILING_COMMIT (the
# build of the ceiling, default 46fac24), JEMALLOC (the library preloaded),
# BEFORE (another build of the host, say the one before a change: its long
# table runs too, in the same rounds).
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
cores=$(nproc)
default_jobs=""
for ((n = 2; n < cores; n *= 2)); do default_jobs+="$n "; done
[ "$cores" -lt 2 ] || default_jobs+="$cores"
jobs_list=${JOBS:-$default_jobs}
runs=${RUNS:-10}

# The ceiling's build: the commit's sources, built apart from this tree.
ceiling_commit=${CEILING_COMMIT:-46fac24}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
ceiling_dir="$work/ceiling-$ceiling_commit"
ceiling="$ceiling_dir/build/tools/cycleperiod"
if [ ! -x "$ceiling" ]; then
  rm -rf "$ceiling_dir"
  mkdir -p "$ceiling_dir/src"
  git -C "$repo" archive "$ceiling_commit" | tar -x -C "$ceiling_dir/src"
  cmake -S "$ceiling_dir/src" -B "$ceiling_dir/build" -DCMAKE_BUILD_TYPE=Release \
    -DCYCLEPERIOD_BUILD_TESTS=OFF -DCYCLEPERIOD_BUILD_TOOLS=ON -DCYCLEPERIOD_BUILD_CROSS_HOST=OFF \
    > "$ceiling_dir/build.log"
  cmake --build "$ceiling_dir/build" -j"$cores" --target cycleperiod_cli >> "$ceiling_dir/build.log"
fi
jemalloc=${JEMALLOC:-/usr/lib/$(gcc -print-multiarch)/libjemalloc.so.2}
if [ ! -r "$jemalloc" ]; then
  echo "host_throughput.sh: no jemalloc at $jemalloc: install libjemalloc2, or set JEMALLOC" >&2
  exit 1
fi
huge_pages=$(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo "[never]")
if [[ $huge_pages == *"[never]"* ]]; then
  echo "host_throughput.sh: transparent huge pages are off: the ceiling is bound by page faults" >&2
fi
preload="env LD_PRELOAD=$jemalloc MALLOC_CONF=thp:always,metadata_thp:always"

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
before=${BEFORE:-}
for n in 1 $jobs_list; do
  add "long table --jobs $n" "$host --by symbol --jobs $n $work/long.csv -o $work/out-long-$n.csv" \
    "$work/out-long-$n.csv"
  [ -z "$before" ] || add "before: long table --jobs $n" \
    "$before --by symbol --jobs $n $work/long.csv -o $work/out-before-$n.csv" "$work/out-before-$n.csv"
done
for n in $jobs_list; do
  split="$work/split-$n"
  if [ ! -s "$split/part0.csv" ]; then
    mkdir -p "$split"
    awk -F, -v parts="$n" -v dir="$split" 'NR == 1 { header = $0; next }
      { file = dir "/part" (substr($2, 2) % parts) ".csv"
        if (!(file in started)) { print header > file; started[file] = 1 }
        print > file }' "$work/long.csv"
  fi
  add "ceiling --jobs $n" \
    "$preload $ceiling --by symbol --jobs $n --out-dir $work/out-split-$n $split/part*.csv" \
    "$work/out-split-$n"
done
# What the machine gives when its cores run apart: the single-symbol run
# alone and as many copies at once as the most jobs, each on one thread,
# writing to /dev/null (so that the disk is not shared either).
copies=$(printf '%s\n' $jobs_list | sort -n | tail -n 1)
add "single symbol --jobs 1 to /dev/null" "$host --jobs 1 $work/single.csv -o /dev/null"
add "$copies copies of it at once" \
  "for i in \$(seq $copies); do $host --jobs 1 $work/single.csv -o /dev/null & done; wait"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# Round 0 warms the caches and is not counted.
echo "round,command,wall,cpu" > "$work/times.csv"
for ((round = 0; round <= runs; ++round)); do
  hyperfine --runs 1 --export-csv "$work/round.csv" "${commands[@]}" > "$work/hyperfine.log" 2>&1 ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
  [ "$round" -eq 0 ] ||
    awk -F, -v round="$round" 'NR > 1 { gsub(/"/, "", $1); print round "," $1 "," $2 "," $5 + $6 }' \
      "$work/round.csv" >> "$work/times.csv"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The floor does the host's work only if it writes the host's bytes; every
# number of jobs writes the same bytes; and the split files' rows are the
# long table's, in another order.
cmp "$work/out-floor.csv" "$work/out-single.csv" ||
  { echo "host_throughput.sh: the floor's output differs from the host's" >&2; exit 1; }
tail -n +2 "$work/out-long-1.csv" | sort > "$work/out-long-sorted.csv"
for n in 1 $jobs_list; do
  [ -z "$before" ] || cmp "$work/out-long-1.csv" "$work/out-before-$n.csv" ||
    { echo "host_throughput.sh: the build before writes other bytes at --jobs $n" >&2; exit 1; }
done
for n in $jobs_list; do
  cmp "$work/out-long-1.csv" "$work/out-long-$n.csv" ||
    { echo "host_throughput.sh: --jobs $n writes other bytes than --jobs 1" >&2; exit 1; }
  cmp <(tail -q -n +2 "$work"/out-split-"$n"/*.csv | sort) "$work/out-long-sorted.csv" ||
    { echo "host_throughput.sh: the $n split files give other rows than the long table" >&2; exit 1; }
done
rm -f "$work/out-long-sorted.csv"

# Medians and the fastest of the rounds; CPU time (user + system, means)
# over the mean wall time.
echo
echo "| run | rows | input | time (median) | fastest | rows per second | MB/s | CPU / wall |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
runs_in_order=$(awk -F, '$1 == 1 { print $2 }' "$work/times.csv" | paste -sd '|')
sort -t, -k2,2 -k3,3n "$work/times.csv" | awk -F, -v rs="$rows_single" -v rl="$rows_long" \
    -v bs="$bytes_single" -v bl="$bytes_long" -v copies="$copies" -v jobs="$jobs_list" \
    -v runs="$runs_in_order" '
  $1 == "round" { next }
  { name = $2; walls[name, ++count[name]] = $3; wall[name] += $3; cpu[name] += $4; at[$1, name] = $3 }
  # The median over the rounds of the ratio of two runs, which ran moments
  # apart.
  function paired(run, other,  c, r, i, j, t, ratio) {
    c = 0
    for (r = 1; r <= count[run]; r++) ratio[++c] = at[r, run] / at[r, other]
    for (i = 2; i <= c; i++)  # sorted by insertion
      for (j = i; j > 1 && ratio[j - 1] > ratio[j]; j--) { t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t }
    return c % 2 ? ratio[(c + 1) / 2] : (ratio[c / 2] + ratio[c / 2 + 1]) / 2
  }
  function median(name,  n) {
    n = count[name]
    return n % 2 ? walls[name, (n + 1) / 2] : (walls[name, n / 2] + walls[name, n / 2 + 1]) / 2
  }
  END {
    names = split(runs, order, "|")
    for (i = 1; i <= names; i++) {
      name = order[i]
      rows = name ~ /^(long|ceiling|before)/ ? rl : rs; bytes = name ~ /^(long|ceiling|before)/ ? bl : bs
      if (name ~ /copies/) { rows *= copies; bytes *= copies; copiesRun = name }
      m = median(name)
      printf "| %s | %d | %.0f MB | %.3f s | %.3f s | %.1f M | %.0f | %.2f |\n", name, rows,
             bytes / 1e6, m, walls[name, 1], rows / m / 1e6, bytes / m / 1e6, cpu[name] / wall[name]
    }
    one = "long table --jobs 1"
    printf "\nsingle symbol, --jobs 1: %.2f times the floor\n",
           median("single symbol --jobs 1") / median("floor")
    printf "%s: %.2f times the work of one in the same time\n", copiesRun,
           copies * median("single symbol --jobs 1 to /dev/null") / median(copiesRun)
    printf "long table, --jobs 1: the fastest round %.3f s, the median %.3f s\n", walls[one, 1],
           median(one)
    split(jobs, list, " ")
    for (k = 1; k in list; k++) {
      n = list[k]; run = "long table --jobs " n; top = "ceiling --jobs " n
      printf "%s: %.2f times as fast as the fastest --jobs 1, %.2f times its CPU time; %.2f times the ceiling'"'"'s time (the ceiling: %.2f times as fast as the fastest --jobs 1)\n",
             run, walls[one, 1] / median(run), (cpu[run] / count[run]) / (cpu[one] / count[one]),
             paired(run, top), walls[one, 1] / median(top)
      if (("before: " run) in count)
        printf "before: %s: %.2f times the ceiling'"'"'s time, %.2f times the CPU time of this build'"'"'s\n",
               run, paired("before: " run, top), cpu["before: " run] / cpu[run]
    }
  }'
echo "load average (1, 5, 15 min): $load_before before, $load_after after, on $cores cores"
