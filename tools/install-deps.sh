#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pixhoard need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  qt6-l10n-tools qt6-tools-dev
  libcurl4-openssl-dev libpugixml-dev libssl-dev openssl libsqlite3-dev
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon
  libmagic-dev libexiv2-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libimage-exiftool-perl
  tinyproxy xvfb xauth xdotool x11-utils imagemagick curl
  fuse3 sshfs openssh-sftp-server
  exfatprogs exfat-fuse dosfstools fusefat ntfs-3g
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-liberation2
  dpkg-dev lintian desktop-file-utils appstream man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
