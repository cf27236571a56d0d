#!/usr/bin/env bash
# Installs the built libraries into a scratch prefix and builds a small C
# program against it three ways (CMake package, pkg-config, subdirectory, the
# last without the library's install rules and packaging), and a C++ one
# against the stream library's pkg-config file; then builds the Debian
# packages and builds both against their unpacked contents.
# Usage: check_packaging.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== find_package"
cmake -S "$here" -B "$work/by-package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/by-package" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/by-package/consumer"

echo "== pkg-config"
libdir=$(dirname "$(find "$prefix" -name cycleperiod.pc)")
flags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs cycleperiod)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Werror "$here/consumer.c" $flags -o "$work/by-pkg-config"
LD_LIBRARY_PATH="$prefix/lib" "$work/by-pkg-config"
flags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs cycleperiod_stream)
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Werror "$here/stream_consumer.cpp" $flags -o "$work/stream-by-pkg-config"
LD_LIBRARY_PATH="$prefix/lib" "$work/stream-by-pkg-config"

echo "== add_subdirectory"
cmake -S "$here" -B "$work/by-subdirectory" -DCYCLEPERIOD_SOURCE_DIR="$source" >/dev/null
cmake --build "$work/by-subdirectory" >/dev/null
"$work/by-subdirectory/consumer"
# The parent project gets none of the library's install rules or packaging.
[ ! -e "$work/by-subdirectory/CPackConfig.cmake" ] || { echo "add_subdirectory brought CPack into the parent"; exit 1; }
mkdir -p "$work/subdirectory-prefix"
cmake --install "$work/by-subdirectory" --prefix "$work/subdirectory-prefix" >/dev/null
installed=$(find "$work/subdirectory-prefix" -type f)
[ -z "$installed" ] || { echo "add_subdirectory brought install rules into the parent:"; echo "$installed"; exit 1; }

echo "== Debian package"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
debs=("$work"/deb/libcycleperiod0_*.deb "$work"/deb/libcycleperiod-dev_*.deb)
for deb in "${debs[@]}"; do dpkg-deb --info "$deb" | grep -E 'Package|Version|Depends'; done
contents=$(for deb in "${debs[@]}"; do dpkg-deb --contents "$deb"; done)
for file in ./usr/include/cycleperiod.h ./usr/lib/libcycleperiod.so.0 ./usr/lib/pkgconfig/cycleperiod.pc \
            ./usr/include/cycleperiod_stream.h ./usr/lib/libcycleperiod_stream.so.0 \
            ./usr/lib/pkgconfig/cycleperiod_stream.pc ./usr/lib/cmake/CyclePeriod/CyclePeriodConfig.cmake \
            ./usr/share/doc/libcycleperiod0/copyright ./usr/share/doc/libcycleperiod-dev/copyright; do
  grep -qF "$file" <<<"$contents" || { echo "missing from the package: $file"; exit 1; }
done
root="$work/debroot"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
flags=$(PKG_CONFIG_PATH="$root/usr/lib/pkgconfig" pkg-config --cflags --libs cycleperiod)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Werror "$here/consumer.c" $flags -o "$work/by-deb"
LD_LIBRARY_PATH="$root/usr/lib" "$work/by-deb"
flags=$(PKG_CONFIG_PATH="$root/usr/lib/pkgconfig" pkg-config --cflags --libs cycleperiod_stream)
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Werror "$here/stream_consumer.cpp" $flags -o "$work/stream-by-deb"
LD_LIBRARY_PATH="$root/usr/lib" "$work/stream-by-deb"
# The copyright file states the licence.
grep -q '^License: MIT$' "$root/usr/share/doc/libcycleperiod0/copyright"
echo "packaging: all ways in work"
