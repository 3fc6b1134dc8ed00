#!/usr/bin/env bash
# Cross-builds Pixhoard for 64-bit Windows into build-windows/ (or the folder
# given as $1) from the same tree as the Linux build: installs the tools,
# builds or reuses the libraries, unpacks or reuses Qt. Extra arguments go to
# CMake's configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-windows}
shift || true
"$here/install-deps.sh"
deps=$("$here/build-deps.sh")
qt=$("$here/unpack-qt.sh")
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-mingw.cmake" \
  -DPIXHOARD_WINDOWS_DEPS="$deps" -DPIXHOARD_WINDOWS_QT="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
