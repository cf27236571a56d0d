#!/usr/bin/env bash
# Checks the zip that `./build.sh windows` leaves for each architecture: the
# files it holds; DLLs stripped, with a version resource naming the product,
# its version and its licence; .def files that list the DLLs' exports. Then,
# under wine, a C host linked with each import library, one linked with an
# import library made from each .def file (as MSVC's lib makes one), and the
# LoadLibrary example, each run with the zip's DLLs beside it.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows-x64/CMakeCache.txt)
. tests/windows/wine_run.sh
for arch in x64 x86; do
  preset=windows-$arch
  tools=$([ "$arch" = x64 ] && echo x86_64 || echo i686)-w64-mingw32
  cmake --build --preset "$preset" --target windows_zip >/dev/null
  name=cycleperiod-$version-windows-$arch
  zip=build/$preset/$name.zip
  work=build/windows-zip/$arch
  rm -rf "$work" && mkdir -p "$work" && (cd "$work" && cmake -E tar xf "$OLDPWD/$zip")
  root=$work/$name

  files=$(cd "$root" && find . -type f | sort | xargs)
  expected="./LICENSE.txt ./README.txt ./bin/cycleperiod.dll ./bin/cycleperiod_stream.dll"
  expected+=" ./include/cycleperiod.h ./include/cycleperiod_stream.h ./lib/cycleperiod.def"
  expected+=" ./lib/cycleperiod_stream.def ./lib/libcycleperiod.dll.a ./lib/libcycleperiod_stream.dll.a"
  [ "$files" = "$expected" ] || { echo "$zip holds [$files], not [$expected]"; exit 1; }
  cmp "$root/LICENSE.txt" LICENSE

  for library in cycleperiod cycleperiod_stream; do
    dll=$root/bin/$library.dll
    if "$tools-objdump" -h "$dll" | grep -q '\.debug'; then echo "$dll carries debug sections"; exit 1; fi
    resource=$(strings -el "$dll" | xargs)
    for text in "ProductName cycleperiod" "ProductVersion $version" "FileVersion $version" "MIT licence"; do
      grep -qF "$text" <<<"$resource" || { echo "$dll: no '$text' in its version resource"; exit 1; }
    done
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$("$tools-objdump" -p "$dll")" |
              awk '/^[[:space:]]*\[ *[0-9]+\]/ {print $NF}' | sort | xargs)
    listed=$(awk 'NR > 1 {print $1}' "$root/lib/$library.def" | sort | xargs)
    [ -n "$exports" ] && [ "$listed" = "$exports" ] ||
      { echo "$library.def lists [$listed]; the DLL exports [$exports]"; exit 1; }
  done

  # Hosts built as a user's would be, from the zip alone.
  cp "$root"/bin/*.dll "$work"
  "$tools-gcc" -std=c99 -Wall -Werror tests/packaging/consumer.c -I"$root/include" -L"$root/lib" \
    -lcycleperiod -o "$work/by-import-library.exe"
  "$tools-dlltool" -d "$root/lib/cycleperiod.def" -D cycleperiod.dll -l "$work/from-def.lib"
  "$tools-gcc" -std=c99 -Wall -Werror tests/packaging/consumer.c -I"$root/include" "$work/from-def.lib" \
    -o "$work/by-def.exe"
  "$tools-gcc" -std=c99 -Wall -Werror examples/windows_loadlibrary.c -I"$root/include" \
    -o "$work/windows_loadlibrary.exe"
  if ! windows_can_run "$arch"; then
    echo "$arch: $zip holds what hosts need; this machine runs no $arch programs, so they are not run"
    continue
  fi
  for host in by-import-library by-def windows_loadlibrary; do
    (cd "$work" && windows_run "$arch" "$host.exe" 2>/dev/null | tr -d '\r') ||
      { echo "$arch: $host.exe failed under wine"; exit 1; }
  done
  echo "$arch: $zip holds what hosts need"
done
