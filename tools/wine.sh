#!/bin/sh
# Runs a Windows program under Wine in the project's private prefix, which is created on
# first use with the null graphics driver (hidden windows, timers and message loops then
# work without a display). "wine.sh --stop" stops the wineserver of that prefix only.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:=$top/build/wine-prefix}"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# Debian's wine64 keeps its launcher outside PATH; its file list says where.
find_wine_file() {
  command -v "$1" 2>/dev/null && return
  dpkg -L wine64 2>/dev/null | grep -E "/$1\$" | head -n 1
}
wine=$(find_wine_file wine64)
server=$(find_wine_file wineserver64)
[ -z "$server" ] && server=$(find_wine_file wineserver)
if [ -z "$wine" ]; then
  echo "wine.sh: wine64 is not installed (Debian package wine64)" >&2
  exit 127
fi

if [ "${1:-}" = "--stop" ]; then
  [ -d "$WINEPREFIX" ] && [ -n "$server" ] && "$server" -k 2>/dev/null || true
  exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/.ready" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ready" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      [ -n "$server" ] && "$server" -w 2>/dev/null || true
      touch "$WINEPREFIX/.ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Wine's own processes (its server, its services and the desktop) outlive the program that
# started them and hold that program's output open, so ctest would see the test that
# started them end only when they do. They are started here with no output of the
# caller's, and the server stays two minutes after the last program ends ("--stop" ends
# it at once).
if [ -n "$server" ]; then
  (
    flock 9
    if "$server" -p120 </dev/null >/dev/null 2>&1 9>&-; then
      "$wine" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
