#!/usr/bin/env bash
# Builds cycleperiod.dll for 64- and 32-bit Windows; checks that each
# exports CyclePeriod alone, undecorated, and needs only system DLLs, and
# that the 32-bit code does its arithmetic in SSE2; then runs a Windows host
# with each DLL under wine and requires every value to have the bits of the
# same host on Linux.
set -euo pipefail
cd "$(dirname "$0")/../.."

for preset in windows-x64 windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
  tools=$([ "$preset" = windows-x64 ] && echo x86_64 || echo i686)-w64-mingw32
  dll="build/$preset/cycleperiod.dll"
  table=$("$tools-objdump" -p "$dll")
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | awk '/^[[:space:]]*\[ *[0-9]+\]/ {print $NF}')
  needs=$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort | xargs)
  echo "$preset: exports [$exports], needs [$needs]"
  [ "$exports" = CyclePeriod ] || { echo "$dll must export CyclePeriod alone"; exit 1; }
  [ "$needs" = "KERNEL32.dll msvcrt.dll" ] || { echo "$dll must need only system DLLs"; exit 1; }
done
x87=$(find build/windows-x86/CMakeFiles/cycleperiod_{core,entry,analysis}.dir -name '*.obj' -exec i686-w64-mingw32-objdump -d {} + |
      grep -cE '\sf(add|sub|mul|div|sqrt|prem|scale|patan|yl2x)[a-z]*\s' || true)
[ "$x87" -eq 0 ] || { echo "the 32-bit library does x87 arithmetic ($x87 instructions)"; exit 1; }

cmake --preset release >/dev/null
cmake --build --preset release --target cycleperiod cross_host >/dev/null
work=build/windows-compare
mkdir -p "$work"
build/release/cross_host build/release/libcycleperiod.so data/goog-2004-2008.csv >"$work/linux.txt"
[ "$(wc -l <"$work/linux.txt")" -gt 70000 ] || { echo "too few values"; exit 1; }

# A prefix made before 32-bit wine was installed cannot run 32-bit
# programs: it is made again.
. tests/windows/wine_run.sh
if windows_can_run x86 && [ ! -e "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  rm -rf "$WINEPREFIX"
fi

# Lines are: series, selector, bar, bits. Every value must be the same.
for arch in x64 x86; do
  preset=windows-$arch
  if ! windows_can_run "$arch"; then
    echo "$preset: this machine runs no $arch programs (a kernel without 32-bit support): not compared"
    continue
  fi
  windows_run "$arch" "build/$preset/cross_host.exe" "build/$preset/cycleperiod.dll" data/goog-2004-2008.csv \
    2>/dev/null | tr -d '\r' >"$work/$preset.txt"
  paste -d ' ' "$work/linux.txt" "$work/$preset.txt" | awk -v dll="$preset" '
    $1 != $5 || $2 != $6 || $3 != $7 || $4 != $8 {
      if (bad++ < 10) print dll " differs: " $1 " selector " $2 " bar " $3 ": " $4 " on Linux, " $8 " here"
    }
    END { print dll ": " NR " values compared, " bad + 0 " differ"; exit bad > 0 }'
done
echo "windows: each DLL run here gives the Linux library's values"
