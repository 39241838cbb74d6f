#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libasound2-plugins alsa-utils
  pulseaudio pulseaudio-utils libpulse-dev sox libsndfile1-dev
  libzita-resampler-dev libsoundtouch-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
  pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon
  qt6-base-dev qt6-webengine-dev
  clang libclang-rt-14-dev
  xvfb
  dpkg-dev lintian desktop-file-utils appstream man-db
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
