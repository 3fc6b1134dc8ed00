#!/usr/bin/env bash
# Runs the Windows build's tests (tools/windows/build.sh) under Wine, in a
# Windows 10 prefix of the build folder's own, with one wineserver kept alive
# for the whole run so each program starts at once. The folder is $1, by
# default build-windows/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree=;mshtml="
if [ ! -e "$WINEPREFIX/.pixhoard-ready" ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
  # A new prefix says Windows 7; the program is for Windows 10 and later.
  "$wine" winecfg -v win10 >/dev/null 2>&1
  "$wineserver" -w
  touch "$WINEPREFIX/.pixhoard-ready"
fi
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT

# The DLLs the programs load: the MinGW runtime and Qt, as Windows paths on Z:.
qt=$("$here/unpack-qt.sh")
windows_path() { echo "Z:${1//\//\\}"; }
WINEPATH="$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(windows_path /usr/x86_64-w64-mingw32/lib);$(windows_path "$qt/bin")"
export WINEPATH

failed=0
for program in seam_tests; do
  echo "== $program (Wine)"
  if ! timeout 600 "$wine" "$build/$program.exe" --gtest_brief=1; then
    echo "FAILED: $program under Wine" >&2
    failed=1
  fi
done
exit "$failed"
