#!/usr/bin/env bash
# The project installed as users install it, each checked in an empty
# environment (no CYCLEPERIOD_LIBRARY, no PYTHONPATH): the host on the PATH
# reading its installed sample, and `import cycleperiod` giving the host's
# values, from
#   1. a CMake install, moved after installing;
#   2. the Debian packages, unpacked;
#   3. the Python package, built and installed offline by pip into a venv.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR PYTHON
set -euo pipefail
build=$1 source=$2 work=$3 python=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
sample=goog-2004-2008.csv
"$build/tools/cycleperiod" --all "$source/data/$sample" >"$work/expected.csv"

# Runs the installed host with --sample: it must read the sample installed in ROOT.
check_host() {
  local root=$1
  env -i PATH="$root/bin:/usr/bin:/bin" cycleperiod --sample --all >"$work/host.csv"
  cmp "$work/host.csv" "$work/expected.csv"
  # Without its installed sample it fails, naming it: it never reads the source tree.
  mv "$root/share/cycleperiod/$sample" "$work/hidden.csv"
  if env -i PATH="$root/bin:/usr/bin:/bin" cycleperiod --sample 2>"$work/host.err" >/dev/null; then
    echo "the host ran without its installed sample"; exit 1
  fi
  grep -qF "$root/share/cycleperiod/$sample" "$work/host.err"
  mv "$work/hidden.csv" "$root/share/cycleperiod/$sample"
  echo "host: $root/bin/cycleperiod reads $root/share/cycleperiod/$sample"
}

# Imports the module (from SITE, if given) and compares it with the host;
# its files must lie under ROOT.
check_module() {
  local python=$1 root=$2
  (cd / && env -i "$python" "$here/check_module.py" "$root" "$work/expected.csv" "${@:3}")
}

echo "== CMake install, then moved"
cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/moved"
check_host "$work/moved"
grep -q '^\.SH "EXIT STATUS"' "$work/moved/share/man/man1/cycleperiod.1"
check_module "$python" "$work/moved" "$work/moved/lib/python3/dist-packages"

echo "== Debian packages"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
for package in libcycleperiod0 libcycleperiod-dev cycleperiod python3-cycleperiod; do
  deb=$(ls "$work"/deb/"${package}"_*.deb)
  dpkg-deb -x "$deb" "$work/debroot"
done
depends=$(dpkg-deb --field "$work"/deb/python3-cycleperiod_*.deb Depends)
grep -q 'libcycleperiod0 (= ' <<<"$depends" && grep -q python3-numpy <<<"$depends"
host_depends=$(dpkg-deb --field "$work"/deb/cycleperiod_*.deb Depends)
grep -q 'libcycleperiod0 (= ' <<<"$host_depends" && grep -q fonts-dejavu-core <<<"$host_depends"
# librsvg, loaded when a PNG is drawn, is named though the host does not link it.
grep -q 'librsvg2-2 (>= ' <<<"$host_depends" || { echo "the host's package does not depend on librsvg: $host_depends"; exit 1; }
# Each package states its licence where Debian looks for it; the host's
# man page comes with it.
for package in libcycleperiod0 libcycleperiod-dev cycleperiod python3-cycleperiod; do
  grep -q '^License: MIT$' "$work/debroot/usr/share/doc/$package/copyright"
done
[ -f "$work/debroot/usr/share/man/man1/cycleperiod.1" ]
check_host "$work/debroot/usr"
check_module "$python" "$work/debroot/usr" "$work/debroot/usr/lib/python3/dist-packages"

echo "== pip install into a venv, offline"
cp -r "$source/python" "$work/python"  # pip builds in place: keep the source tree clean
"$python" -m venv --system-site-packages "$work/venv"
CYCLEPERIOD_BUILD_DIR="$build" "$work/venv/bin/pip" install --quiet --no-index --no-build-isolation \
  "$work/python"
check_module "$work/venv/bin/python" "$work/venv"
echo "install: all ways work"
