#!/usr/bin/env bash
# Starts Pixhoard under a private X server against the local demo service and
# writes five screenshots into the folder given as $1:
#   main-idle.png   the main window after start-up
#   about.png       the about window
#   main-busy.png   the main window while albums download
#   ssl-warning.png the warning shown when "SSL Enabled for security" is unticked
#   job-report.png  the end of a backup on the current API with two failed images
# The download goes through tools/slow_proxy.pl so that it lasts long enough
# to be seen. Needs a build in build/ (or $PIXHOARD_BUILD), Xvfb, xdotool and
# ImageMagick's import (tools/install-deps.sh installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: tools/screenshots.sh OUTPUT_FOLDER}
build=${PIXHOARD_BUILD:-$root/build}
program=$build/src/pixhoard
demo=$build/tools/pixhoard-demo-service
for tool in Xvfb xdotool import perl; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
[ -x "$program" ] && [ -x "$demo" ] || { echo "screenshots: build first (tools/build.sh)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display number that is free.
display=
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "screenshots: no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display

wait_for() {  # wait_for SECONDS COMMAND...: retries COMMAND every 0.1 s
  local tries=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
wait_for 10 xdotool getmouselocation || { echo "screenshots: Xvfb did not start" >&2; exit 1; }

# The current API's run finds a kept sign-in in its own home, and two images
# the service cannot deliver.
mkdir -p "$work/home-v2/.config/Pixhoard" "$work/home-v2/Documents"
chmod 700 "$work/home-v2/.config/Pixhoard"
"$demo" --env-file "$work/demo.env" --v2-env-file "$work/demo-v2.env" \
  --v2-token-file "$work/home-v2/.config/Pixhoard/access-token" --v2-failing-images \
  >"$work/demo.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q PIXHOARD_DEMO_PASSWORD "$work/demo.env" || { echo "screenshots: the demo service did not start" >&2; exit 1; }
set -a
# shellcheck disable=SC1091
. "$work/demo.env"
set +a

perl "$root/tools/slow_proxy.pl" "$work/proxy.port" &
pids+=($!)
wait_for 10 test -s "$work/proxy.port"
proxy_port=$(cat "$work/proxy.port")

# A home of its own: no settings of the real user are read or written.
mkdir -p "$work/home/Documents" "$work/runtime"
chmod 700 "$work/runtime"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime \
  QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)

find_window() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
wait_for 30 find_window Pixhoard || { echo "screenshots: the window did not appear" >&2; cat "$work/program.log" >&2; exit 1; }
main=$(find_window Pixhoard)
# There is no window manager: keys go to the window that has the input focus.
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || true; sleep 0.2; }
focus "$main"
sleep 0.5
import -window "$main" "$out/main-idle.png"

# About: Alt+B, then Enter closes it.
xdotool key alt+b
wait_for 10 find_window "About Pixhoard" || { echo "screenshots: the about window did not appear" >&2; exit 1; }
about=$(find_window "About Pixhoard")
sleep 0.5
import -window "$about" "$out/about.png"
focus "$about"
xdotool key Return
sleep 0.3
focus "$main"

# Unticking SSL shows its warning; tick it again afterwards (no message then).
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.1; }
click 24 342
wait_for 10 sh -c "xdotool search --onlyvisible --name '^Pixhoard\$' | grep -v -x '$main'" ||
  { echo "screenshots: the SSL warning did not appear" >&2; exit 1; }
warning=$(xdotool search --onlyvisible --name '^Pixhoard$' | grep -v -x "$main" | head -n 1)
sleep 0.5
import -window "$warning" "$out/ssl-warning.png"
focus "$warning"
xdotool key Return
sleep 0.3
focus "$main"
click 24 342

# The proxy edits lie below the window; Tab reaches them from the user name.
click 80 34
xdotool key --delay 30 ctrl+a Tab Tab Tab Tab Tab Tab Tab
xdotool type --delay 10 "127.0.0.1"
xdotool key --delay 30 Tab ctrl+a
xdotool type --delay 10 "$proxy_port"
xdotool key --delay 30 Tab Tab Tab Tab space

# Log in.
click 80 34
xdotool key ctrl+a
xdotool type --delay 10 "$PIXHOARD_DEMO_EMAIL"
click 80 82
xdotool type --delay 10 "$PIXHOARD_DEMO_PASSWORD"
xdotool key alt+l
sleep 3

# Choose every album and fetch them.
click 250 56
xdotool key ctrl+a
xdotool key alt+f
sleep 3
import -window "$main" "$out/main-busy.png"

# The current API: Login uses the kept sign-in; every album is fetched, four
# images at once, past the two that fail, and the end dialog lists them. No
# keyring answers this run (its session bus does not exist), so the sign-in
# is read from the file the demo wrote.
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Pixhoard\$"'
set -a
# shellcheck disable=SC1091
. "$work/demo-v2.env"
set +a
HOME=$work/home-v2 XDG_CONFIG_HOME=$work/home-v2/.config XDG_RUNTIME_DIR=$work/runtime \
  DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus QT_QPA_PLATFORM=xcb \
  "$program" >"$work/program-v2.log" 2>&1 &
pids+=($!)
wait_for 30 find_window Pixhoard || { echo "screenshots: the window did not appear" >&2; cat "$work/program-v2.log" >&2; exit 1; }
main=$(find_window Pixhoard)
focus "$main"
xdotool key alt+l
sleep 3
click 250 56
xdotool key ctrl+a
xdotool key alt+f
wait_for 60 find_window "Backup finished.*" ||
  { echo "screenshots: the end of the backup did not appear" >&2; cat "$work/program-v2.log" >&2; exit 1; }
report=$(find_window "Backup finished.*")
sleep 0.5
import -window "$report" "$out/job-report.png"
echo "Screenshots written to $out: main-idle.png, about.png, ssl-warning.png, main-busy.png, job-report.png"
