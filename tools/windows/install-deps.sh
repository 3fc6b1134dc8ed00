#!/usr/bin/env bash
# Installs the Debian packages that cross-building Pixhoard for 64-bit Windows,
# testing it under Wine and packing its installer need, and lets apt fetch the
# source packages the Windows libraries are built from. Does nothing when all
# of it is there already.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 nsis zip xz-utils dpkg-dev cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
  googletest tcl xvfb xauth
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# The libraries come from the source packages of the very archive the machine
# installs from: a deb-src entry beside each deb entry of the Debian sources.
sources_file=/etc/apt/sources.list.d/pixhoard-windows-src.sources
updated=no
if [ ! -e "$sources_file" ] && [ -e /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$sources_file" >/dev/null
  $sudo apt-get update -qq
  updated=yes
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
[ "$updated" = yes ] || $sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
