#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pixhoard. With no service configured
# it first starts the local demo service and points the program at it; the demo
# service stops when the program does. No service configured means: for the old
# API, PIXHOARD_API_HOST unset; for the current one (PIXHOARD_API=2), neither
# PIXHOARD_API_HOST nor an application key (PIXHOARD_API_KEY, or one built in).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$root/build"

if [ -n "${PIXHOARD_API_HOST:-}" ]; then
  exec "$root/build/src/pixhoard"
fi
current_api=false
if [ "${PIXHOARD_API:-}" = 2 ]; then
  current_api=true
  # A real key talks to the real service; the demo's key is known to the demo only.
  if [ -n "${PIXHOARD_API_KEY:-}" ] ||
     grep -q '^PIXHOARD_BUILTIN_API_KEY:[A-Z]*=.' "$root/build/CMakeCache.txt" 2>/dev/null; then
    exec "$root/build/src/pixhoard"
  fi
fi

env_file=$(mktemp)
if $current_api; then env_option=--v2-env-file; else env_option=--env-file; fi
"$root/build/tools/pixhoard-demo-service" "$env_option" "$env_file" >/dev/null &
demo=$!
stop_demo() { kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; rm -f "$env_file"; }
trap stop_demo EXIT

# Up to a minute for a slow machine; never start the program without the demo's
# settings, or it would talk to the real service.
ready=false
for _ in $(seq 1 600); do
  if [ -s "$env_file" ] && grep -q PIXHOARD_API_KEY "$env_file"; then ready=true; break; fi
  kill -0 "$demo" 2>/dev/null || { echo "The demo service did not start." >&2; exit 1; }
  sleep 0.1
done
$ready || { echo "The demo service did not start within a minute." >&2; exit 1; }
set -a
# shellcheck disable=SC1090
. "$env_file"
set +a

if $current_api; then
  cat <<TXT
Pixhoard is running against the local demo service (the current API).
Sign in: Pixhoard opens the demo's approval page in your browser; type the
six-digit code that page shows into Pixhoard.
Your browser will warn that it does not know the page's certificate: the demo
made it for this run, for 127.0.0.1 only. Accept it for this page to see the code.
TXT
else
  cat <<TXT
Pixhoard is running against the local demo service.
Log in with
  Username: ${PIXHOARD_DEMO_EMAIL:-demo@pixhoard.test}
  Password: ${PIXHOARD_DEMO_PASSWORD:-demo-password}
TXT
fi
"$root/build/src/pixhoard"
