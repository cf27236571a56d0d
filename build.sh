#!/usr/bin/env bash
# Builds the project and runs one of its jobs; installs the Debian packages
# that a job needs when they are missing.
#
#   ./build.sh run     build, then run the command-line host on the bundled sample
#   ./build.sh test    build and run every test
#   ./build.sh asan    the tests again, built by clang with ASan and UBSan
#   ./build.sh format  check the formatting of the sources
set -euo pipefail
cd "$(dirname "$0")"

base_packages=(cmake make g++ libgtest-dev libgmock-dev libcli11-dev)
test_packages=(libxml2-utils librsvg2-bin pkg-config dpkg-dev python3-numpy python3-pandas python3-pytest)

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

sources() { git ls-files -- '*.h' '*.c' '*.cpp' 2>/dev/null; }

case "${1:-}" in
  run)
    install_missing "${base_packages[@]}"
    cmake --preset release >/dev/null
    cmake --build --preset release
    build/release/tools/cycleperiod --plot build/sample-chart.svg
    echo "Chart written to build/sample-chart.svg" >&2
    ;;
  test)
    install_missing "${base_packages[@]}" "${test_packages[@]}"
    cmake --workflow --preset test
    ;;
  asan)
    install_missing "${base_packages[@]}" "${test_packages[@]}" clang libclang-rt-14-dev
    cmake --workflow --preset asan
    ;;
  format)
    install_missing clang-format
    sources | xargs clang-format --dry-run -Werror
    ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
