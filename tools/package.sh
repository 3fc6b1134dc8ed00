#!/usr/bin/env bash
# Builds the Debian package pixhoard_<version>_<arch>.deb into build/ (or the
# folder given as $1; extra arguments go to CMake's configure step). Installs
# what is missing and builds first, so it works from a fresh clone:
#   bash tools/package.sh && sudo apt install ./build/pixhoard_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$build" "$@"
build=$(cd "$build" && pwd)
rm -f "$build"/pixhoard_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/pixhoard_*.deb
