#!/usr/bin/env bash
# Builds the Debian package from a build folder (build/ or $1) and checks it as
# a user's system would see it: lintian finds no errors, the desktop entry and
# the AppStream file validate, the manual pages render without warnings, and
# the unpacked program prints its version with no display and opens its window
# under a private X server. Any failed check fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
app_id=io.github.pixhoard.Pixhoard

fail() { echo "check-package: $*" >&2; exit 1; }
# Runs the command given after the number of seconds until it succeeds, or
# fails once they are up: what a window shows appears some time after it maps,
# later still on a busy machine.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli man Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh)"
done

"$root/tools/package.sh" "$build" >/dev/null
build=$(cd "$build" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/pixhoard_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"
echo "check-package: built $(basename "$deb")"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The control fields, with Depends worked out from the linked libraries.
control=$(dpkg-deb -f "$deb")
for field in Package Version Architecture Maintainer Section Homepage Description Depends; do
  grep -q "^$field: ." <<<"$control" || fail "the package has no $field field"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libcurl4 libqt6widgets6 qt6-qpa-plugins; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# lintian: errors fail; warnings are shown.
allow_root=()
[ "$(id -u)" -ne 0 ] || allow_root=(--allow-root)
lintian "${allow_root[@]}" --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
[ ! -s "$work/lintian.txt" ] || { echo "check-package: lintian says:"; cat "$work/lintian.txt"; }

unpacked=$work/root
dpkg-deb -x "$deb" "$unpacked"
for file in usr/bin/pixhoard \
  "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" "usr/share/icons/hicolor/256x256/apps/$app_id.png" \
  usr/share/man/man1/pixhoard.1.gz usr/share/doc/pixhoard/copyright; do
  [ -s "$unpacked/$file" ] || fail "the package lacks /$file"
done
[ ! -e "$root/dist/pixhoard-cli.1" ] || [ -s "$unpacked/usr/share/man/man1/pixhoard-cli.1.gz" ] ||
  fail "the package lacks the pixhoard-cli manual page"

desktop-file-validate "$unpacked/usr/share/applications/$app_id.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt" >&2; fail "appstreamcli rejects the metadata"; }

# groff's warnings, the way lintian looks for them.
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
  man -l "$page" 2>/dev/null | grep -q . || fail "$(basename "$page") renders empty"
done
echo "check-package: desktop entry, metadata and manual pages are valid"

# Nothing in the program leads back into the source or build folder: the
# certificate store and the settings come from the system and the user,
# wherever the program is installed.
program=$unpacked/usr/bin/pixhoard
! grep -q -a -F -e "$root/" -e "$build/" "$program" || fail "the program holds a path into $root or $build"

# No display and no platform: --version answers before any window exists.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" --version) ||
  fail "pixhoard --version failed"
[ "$out" = "Pixhoard $version" ] || fail "pixhoard --version printed \"$out\""

# The window under a private X server, with a home of its own and no service
# settings in the environment.
display=
for n in $(seq 121 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || fail "no free display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
x_answers() { xdotool getmouselocation >/dev/null 2>&1; }
wait_for 30 x_answers || fail "Xvfb did not start"

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
unset_service=()
for name in $(env | sed -n 's/^\(PIXHOARD_[A-Z_]*\)=.*/\1/p'); do unset_service+=(-u "$name"); done
env "${unset_service[@]}" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Pixhoard$' | head -n 1) ||
  { cat "$work/program.log" >&2; fail "the window did not appear"; }
# Read whole before it is matched (-len keeps the icon's pixels out): a grep
# that stops at its match would break xprop's pipe, a failure under pipefail.
window_property() { xprop -id "$window" -len 64 "$1" 2>/dev/null || true; }
has_icon() { [[ $(window_property _NET_WM_ICON) == *'_NET_WM_ICON(CARDINAL) = '* ]]; }
wait_for 30 has_icon || fail "the window carries no icon"
# On X11 a shell links the window to the menu entry by its class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$unpacked/usr/share/applications/$app_id.desktop")
has_class() { [[ $(window_property WM_CLASS) == *"\"$wm_class\"" ]]; }
wait_for 30 has_class ||
  fail "the window's class is not the desktop entry's StartupWMClass ($wm_class)"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after showing its window"
echo "check-package: the unpacked program shows its window with its icon"
kill "$program_pid"
echo "check-package: all checks passed"
