# Sourced by the Windows checks. windows_run ARCH PROGRAM [ARGS...] runs a
# Windows program of ARCH (x64 or x86) under wine: 64-bit programs through
# wine's 64-bit loader itself, as the `wine` command takes the 32-bit
# loader whenever wine32 is installed, and some kernels run no 32-bit
# programs. windows_can_run ARCH says whether this machine runs ARCH's.
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wine"

windows_run() {
  local arch=$1
  shift
  if [ "$arch" = x64 ] && [ -x /usr/lib/wine/wine64 ]; then
    WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 "$@"
  else
    wine "$@"
  fi
}

windows_can_run() {
  [ "$1" = x64 ] || { [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }
}
