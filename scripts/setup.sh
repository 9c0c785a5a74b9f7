#!/usr/bin/env bash
# Installs every Debian package that building kelvor and running its tests need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev
  libfmt-dev libstb-dev liblz4-dev libxxhash-dev zlib1g-dev
  libassimp-dev libeigen3-dev libcurl4-openssl-dev
  libsdl2-dev libgtk-3-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libgbm1
  xvfb xauth xdotool xdg-utils openbox xclip x11-utils x11-apps wmctrl
  libxml2-utils libtinyobjloader-dev util-linux
  libfreetype-dev fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
