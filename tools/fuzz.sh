#!/usr/bin/env bash
# Builds the reply fuzzer with clang into build-fuzz/ and runs it for a bounded
# time (seconds as $1, 60 by default) over a copy of the seed corpus. Any crash,
# leak, hang or sanitizer report fails the script; the input that caused it is
# kept in build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DPIXHOARD_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target reply_fuzzer

# The fuzzer adds what it learns to its corpus folder; the seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/fuzz/corpus" "$work/corpus"
findings=$build/findings
mkdir -p "$findings"

# shellcheck source=sanitizer/options.sh
source "$root/tools/sanitizer/options.sh"
status=0
"$build/fuzz/reply_fuzzer" "$work/corpus" \
  -dict="$root/fuzz/reply.dict" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 \
  >"$work/log" 2>&1 || status=$?
tail -n 8 "$work/log"
if [ "$status" -ne 0 ]; then
  grep -v '^#' "$work/log" | tail -n 80 >&2
  echo "fuzz: reply_fuzzer failed (exit $status); the input is in $findings/" >&2
  exit 1
fi
echo "fuzz: no findings in ${seconds}s"
