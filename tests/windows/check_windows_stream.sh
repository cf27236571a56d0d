#!/usr/bin/env bash
# Builds cycleperiod_stream.dll for 64- and 32-bit Windows; checks that each
# exports exactly the functions its header declares, undecorated, and needs only
# system DLLs, and that the 32-bit code does its arithmetic in SSE2. Then,
# under wine, a Windows host given each DLL saves the same image of the
# sample as the Linux library, gives the same bits for every bar, and
# loads the image saved on Linux and continues it to the same bits.
set -euo pipefail
cd "$(dirname "$0")/../.."

expected=$(cmake -DHEADER=include/cycleperiod_stream.h -DMACRO=CYCLEPERIOD_STREAM_API \
             -P tests/check_exports.cmake | sort | xargs)
for preset in windows-x64 windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target cycleperiod_stream stream_cross_host >/dev/null
  tools=$([ "$preset" = windows-x64 ] && echo x86_64 || echo i686)-w64-mingw32
  dll="build/$preset/cycleperiod_stream.dll"
  table=$("$tools-objdump" -p "$dll")
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
            awk '/^[[:space:]]*\[ *[0-9]+\]/ {print $NF}' | sort | xargs)
  needs=$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort | xargs)
  echo "$preset: exports [$exports], needs [$needs]"
  [ "$exports" = "$expected" ] || { echo "$dll must export [$expected] alone"; exit 1; }
  [ "$needs" = "KERNEL32.dll msvcrt.dll" ] || { echo "$dll must need only system DLLs"; exit 1; }
done
x87=$(find build/windows-x86/src/stream/CMakeFiles/cycleperiod_stream_core.dir \
             build/windows-x86/CMakeFiles/cycleperiod_analysis.dir -name '*.obj' \
        -exec i686-w64-mingw32-objdump -d {} + |
      grep -cE '\sf(add|sub|mul|div|sqrt|prem|scale|patan|yl2x)[a-z]*\s' || true)
[ "$x87" -eq 0 ] || { echo "the 32-bit stream library does x87 arithmetic ($x87 instructions)"; exit 1; }

cmake --preset release >/dev/null
cmake --build --preset release --target cycleperiod_stream stream_cross_host >/dev/null
work=build/windows-stream
sample=data/goog-2004-2008.csv
mkdir -p "$work"
build/release/stream_cross_host build/release/libcycleperiod_stream.so "$sample" save "$work/linux.image" \
  >"$work/linux.txt"
half=$(( $(wc -l <"$work/linux.txt") / 2 ))
tail -n +$((half + 1)) "$work/linux.txt" >"$work/linux-second-half.txt"
[ "$(wc -l <"$work/linux.txt")" -gt 1000 ] || { echo "too few bars"; exit 1; }

. tests/windows/wine_run.sh
for arch in x64 x86; do
  preset=windows-$arch
  host="build/$preset/stream_cross_host.exe"
  dll="build/$preset/cycleperiod_stream.dll"
  if ! windows_can_run "$arch"; then
    echo "$preset: this machine runs no $arch programs (a kernel without 32-bit support): not compared"
    continue
  fi
  if ! windows_run "$arch" "$host" "$dll" "$sample" save "$work/$preset.image" 2>/dev/null |
       tr -d '\r' >"$work/$preset.txt" || [ ! -s "$work/$preset.txt" ]; then
    echo "$preset: the host did not run under wine"; exit 1
  fi
  cmp "$work/linux.image" "$work/$preset.image" || { echo "$preset: another image"; exit 1; }
  cmp "$work/linux.txt" "$work/$preset.txt" || { echo "$preset: other values"; exit 1; }
  windows_run "$arch" "$host" "$dll" "$sample" load "$work/linux.image" 2>/dev/null | tr -d '\r' >"$work/$preset-loaded.txt"
  cmp "$work/linux-second-half.txt" "$work/$preset-loaded.txt" ||
    { echo "$preset: the Linux image continues to other values"; exit 1; }
  echo "$preset: $(wc -l <"$work/$preset.txt") bars and the image as on Linux; the Linux image continues alike"
done
echo "windows: each stream DLL run here gives the Linux library's values and images"
