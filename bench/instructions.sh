#!/usr/bin/env bash
# Instructions per bar of CyclePeriod for each selector, counted by callgrind
# over one call on the 100,000-bar cycle series, and of a stream's push over
# the same bars: figures that do not depend on the machine's load. Usage:
# bench/instructions.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/bench}
program="$build/bench/count_instructions"
bars=100000
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%-9s %12s %10s\n' selector instructions per-bar
for selector in 1 2 3 4 5 6 7 8 9 10; do
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=CyclePeriod \
    "$program" "$selector" "$bars" >/dev/null 2>&1
  total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
  printf '%-9s %12s %10.1f\n' "$selector" "$total" "$(echo "$total / $bars" | bc -l)"
done
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=CyclePeriodStreamPush \
  "$build/bench/count_push_instructions" "$bars" >/dev/null 2>&1
total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
printf '%-9s %12s %10.1f\n' push "$total" "$(echo "$total / $bars" | bc -l)"
