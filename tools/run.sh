#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pixhoard. With no service configured
# (PIXHOARD_API_HOST unset) it first starts the local demo service and points the
# program at it; the demo service stops when the program does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$root/build"

if [ -n "${PIXHOARD_API_HOST:-}" ]; then
  exec "$root/build/src/pixhoard"
fi

env_file=$(mktemp)
"$root/build/tools/pixhoard-demo-service" --env-file "$env_file" >/dev/null &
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

cat <<TXT
Pixhoard is running against the local demo service.
Log in with
  Username: ${PIXHOARD_DEMO_EMAIL:-demo@pixhoard.test}
  Password: ${PIXHOARD_DEMO_PASSWORD:-demo-password}
TXT
"$root/build/src/pixhoard"
