#!/usr/bin/env bash
# Builds the project and runs one of its jobs; installs the Debian packages
# that a job needs when they are missing. `./build.sh` alone lists the jobs.
set -euo pipefail
cd "$(dirname "$0")"

# What `run` needs (the host draws PNG charts through librsvg, with a font),
# what `package` needs besides (`file` is used by CPack's Debian generator,
# dpkg-dev by its library dependency scan), and what the tests need (they
# build the packages too; help2man regenerates the man page, chromium runs
# the interactive chart; the wasm packages build the JavaScript package, and
# Node runs its tests).
base_packages=(cmake make g++ libcli11-dev pkg-config librsvg2-dev fonts-dejavu-core)
package_packages=(dpkg-dev file)
wasm_packages=(clang lld wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32)
test_packages=("${package_packages[@]}" libgtest-dev libgmock-dev libxml2-utils librsvg2-bin help2man
               python3-numpy python3-pandas python3-pytest python3-dask python3-distributed
               python3-venv python3-pip python3-setuptools python3-wheel python3-mpmath chromium
               "${wasm_packages[@]}")

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Node and npm from Debian only where no Node is installed: a Node from
# elsewhere brings its own npm, which Debian's would conflict with.
node_packages() { command -v node >/dev/null && command -v npm >/dev/null || echo nodejs npm; }

usage() {
  cat <<'TEXT'
Usage: ./build.sh JOB

  run       build, then run the command-line tool on the bundled sample
            (the tool is build/run/tools/cycleperiod)
  test      build and run every test
  package   the Debian packages (libraries, -dev, tool, Python) in build/packages
  npm       the JavaScript package (WebAssembly), build/npm/cycleperiod-VERSION.tgz
  asan      the tests again, built by clang with ASan and UBSan
  tsan      the threads tests (library, stream, tool), built by clang with ThreadSanitizer
  fuzz [SECONDS]  each fuzz target under libFuzzer, ASan and UBSan
  windows   the Windows DLLs, 64- and 32-bit, checked and run under wine, a zip
            of each for Windows hosts (build/windows-*/cycleperiod-*.zip), and
            the same sources built for 32-bit Linux, run under qemu-i386
  bench     benchmarks, instruction counts and the tool's throughput
  format    check the formatting of the sources
TEXT
}

# Builds and tests use every core of the machine they run on.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

sources() { git ls-files -- '*.h' '*.c' '*.cpp' 2>/dev/null; }

case "${1:-}" in
  run)
    install_missing "${base_packages[@]}"
    cmake --preset run >/dev/null
    cmake --build --preset run >&2
    build/run/tools/cycleperiod --sample --plot build/sample-chart.svg
    echo "The tool is build/run/tools/cycleperiod; chart written to build/sample-chart.svg" >&2
    ;;
  test)
    # shellcheck disable=SC2046
    install_missing "${base_packages[@]}" "${test_packages[@]}" $(node_packages)
    cmake --workflow --preset test
    ;;
  package)
    install_missing "${base_packages[@]}" "${package_packages[@]}"
    cmake --preset package >/dev/null
    cmake --build --preset package >&2
    rm -rf build/packages
    cpack --config build/package/CPackConfig.cmake -B build/packages >&2
    rm -rf build/packages/_CPack_Packages
    ls build/packages/*.deb
    ;;
  npm)
    # shellcheck disable=SC2046
    install_missing cmake make g++ "${wasm_packages[@]}" $(node_packages)
    cmake --preset npm >/dev/null
    cmake --build --preset npm >&2
    ls build/npm/cycleperiod-*.tgz
    ;;
  asan)
    install_missing "${base_packages[@]}" "${test_packages[@]}" clang libclang-rt-14-dev
    cmake --workflow --preset asan
    ;;
  tsan)
    install_missing "${base_packages[@]}" "${test_packages[@]}" clang libclang-rt-14-dev
    cmake --workflow --preset tsan
    ;;
  fuzz)
    install_missing "${base_packages[@]}" "${test_packages[@]}" clang libclang-rt-14-dev
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    # The targets as fuzz/CMakeLists.txt lists them.
    for target in $(cat build/fuzz/fuzz/targets.txt); do
      corpus=build/fuzz/corpus-$target
      mkdir -p "$corpus"
      echo "Fuzzing $target for ${2:-30} seconds" >&2
      "build/fuzz/fuzz/${target}_fuzz" -max_total_time="${2:-30}" -timeout=10 -print_final_stats=1 \
        "$corpus" "fuzz/corpus/$target" 2>&1 | tail -n 12
      test "${PIPESTATUS[0]}" -eq 0
    done
    ;;
  windows)
    # 32-bit wine, which runs the 32-bit DLL, comes from the i386 architecture.
    dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
    install_missing "${base_packages[@]}" g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386 \
      g++-i686-linux-gnu qemu-user
    tests/windows/check_windows.sh
    tests/windows/check_windows_stream.sh
    tests/windows/check_windows_zip.sh
    tests/windows/check_linux_i686.sh
    ;;
  bench)
    install_missing "${base_packages[@]}" libbenchmark-dev valgrind bc hyperfine libjemalloc2
    cmake --preset bench >/dev/null
    cmake --build --preset bench
    build/bench/bench/cycleperiod_bench --benchmark_filter="${2:-.}"
    build/bench/bench/stream_bench
    bench/instructions.sh build/bench
    bench/host_throughput.sh build/bench/tools/cycleperiod
    if [ -f build/bench/js/package/index.mjs ]; then
      node bench/js_bench.mjs build/bench/js/package build/bench/bench/js_native
    fi
    ;;
  format)
    install_missing clang-format
    sources | xargs clang-format --dry-run -Werror
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
