#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; checks the
# Debian package built from it; then builds and runs the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzes the reply reader
# for a minute; last, cross-builds for Windows and runs what builds there under
# Wine. Any failure or sanitizer report fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"

"$root/tools/build.sh" "$root/build" -DPIXHOARD_WERROR=ON
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 600
"$root/tools/check-package.sh" "$root/build"

# The build runs the test programs too (to list their tests), so the options
# apply to it as well.
(
  # shellcheck source=sanitizer/options.sh
  source "$root/tools/sanitizer/options.sh"
  "$root/tools/build.sh" "$root/build-asan" -DPIXHOARD_WERROR=ON -DPIXHOARD_SANITIZE=ON
  cd "$root/build-asan"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 900
)

"$root/tools/fuzz.sh" 60

# Windows: the libraries come from a cache outside the clone once built.
"$root/tools/windows/build.sh" "$root/build-windows" -DPIXHOARD_WERROR=ON
"$root/tools/windows/test.sh" "$root/build-windows"
