#!/usr/bin/env bash
# The 32-bit x86 code of the Windows DLLs, checked where 32-bit programs
# cannot run natively: the same sources built for 32-bit Linux with the
# same SSE2 arithmetic, run under qemu-i386 user mode, once with a
# processor that has AVX2 and once with one that has not (the portable
# kernels). Both libraries must give every value, and the stream every
# image, with the bits of the 64-bit build.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 >/dev/null
x87=$(find build/linux-i686 \( -path '*core.dir*' -o -path '*_analysis.dir*' -o -path '*_entry.dir*' \) \
         -name '*.o' -exec i686-linux-gnu-objdump -d {} + |
      grep -cE '\sf(add|sub|mul|div|sqrt|prem|scale|patan|yl2x)[a-z]*\s' || true)
[ "$x87" -eq 0 ] || { echo "the 32-bit libraries do x87 arithmetic ($x87 instructions)"; exit 1; }

cmake --preset release >/dev/null
cmake --build --preset release --target cycleperiod cycleperiod_stream cross_host stream_cross_host >/dev/null
work=build/linux-i686-compare
sample=data/goog-2004-2008.csv
mkdir -p "$work"
build/release/cross_host build/release/libcycleperiod.so "$sample" >"$work/batch-64.txt"
build/release/stream_cross_host build/release/libcycleperiod_stream.so "$sample" save "$work/64.image" \
  >"$work/stream-64.txt"
[ "$(wc -l <"$work/batch-64.txt")" -gt 70000 ] || { echo "too few values"; exit 1; }

run32() { qemu-i386 -cpu "$cpu" -L /usr/i686-linux-gnu "$@" 2>/dev/null; }
for cpu in max core2duo; do
  lib=build/linux-i686
  run32 "$lib/cross_host" "$lib/libcycleperiod.so" "$sample" >"$work/batch-$cpu.txt"
  cmp "$work/batch-64.txt" "$work/batch-$cpu.txt" || { echo "32-bit ($cpu): other values"; exit 1; }
  run32 "$lib/stream_cross_host" "$lib/libcycleperiod_stream.so" "$sample" save "$work/$cpu.image" \
    >"$work/stream-$cpu.txt"
  cmp "$work/stream-64.txt" "$work/stream-$cpu.txt" || { echo "32-bit stream ($cpu): other values"; exit 1; }
  cmp "$work/64.image" "$work/$cpu.image" || { echo "32-bit stream ($cpu): another image"; exit 1; }
  echo "linux-i686 under qemu -cpu $cpu: $(wc -l <"$work/batch-$cpu.txt") values," \
       "$(wc -l <"$work/stream-$cpu.txt") stream bars and the image as the 64-bit build's"
done
