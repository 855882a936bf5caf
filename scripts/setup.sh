#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests, the fuzz targets and the
# benchmarks need. Safe to run again: when every package is present it only checks and exits.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  zlib1g-dev libdeflate-dev libtbb-dev libssl-dev
  libsdl2-dev libx11-dev xvfb
  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  libenet-dev
  libbullet-dev
  libpng-dev libjpeg62-turbo-dev
  libsquish-dev
  glslang-tools
  libopenal-dev libvorbis-dev libogg-dev vorbis-tools
  libfreetype-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
