#!/usr/bin/env bash
# Unpacks Qt 6.4.2 cross-built for MinGW (built once, too long to build in CI)
# into the Windows cache outside the clone, keyed by the tarball's hash, and
# prints the folder: the one that holds lib/cmake/Qt6. PIXHOARD_QT_MINGW_TARBALL
# names the tarball; by default it is looked for in the shared folder beside
# the clone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${PIXHOARD_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pixhoard-windows}
name=qt-6.4.2-x86_64-w64-mingw32.tar.xz
tarball=${PIXHOARD_QT_MINGW_TARBALL:-}
if [ -z "$tarball" ]; then
  for candidate in "$root/../shared/windows/$name" "$root/../../shared/windows/$name"; do
    if [ -e "$candidate" ]; then
      tarball=$candidate
      break
    fi
  done
fi
if [ -z "$tarball" ] || [ ! -e "$tarball" ]; then
  echo "Cannot find $name: set PIXHOARD_QT_MINGW_TARBALL" >&2
  exit 1
fi
hash=$(sha256sum "$tarball" | cut -c1-16)
folder=$cache/qt-$hash
if [ ! -e "$folder/.complete" ]; then
  rm -rf "$folder"
  mkdir -p "$folder"
  tar -xJf "$tarball" -C "$folder"
  touch "$folder/.complete"
fi
echo "$folder/qt6-mingw"
