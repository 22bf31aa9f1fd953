#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the viewer need; quiet when all are there.
set -euo pipefail

packages=(
  cmake g++ clang clang-format libclang-rt-14-dev
  qt6-base-dev libqt6opengl6-dev libgl1-mesa-dev libglu1-mesa-dev libxcb1-dev libgl1-mesa-dri
  libglm-dev nlohmann-json3-dev libcli11-dev libgtest-dev libbenchmark-dev
  libtinygltf-dev libpng-dev f3d
  xvfb xauth fonts-wine fonts-dejavu-core
  help2man librsvg2-bin dpkg-dev file desktop-file-utils appstream lintian man-db
  bash-completion shared-mime-info libglib2.0-bin python3
  libjs-leaflet chromium-headless-shell
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
