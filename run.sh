#!/usr/bin/env bash
# Installs what is missing, builds, and shows the generated sample region in the viewer. With no
# display it renders the view under Xvfb into a PNG instead and says where.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)"

sample=build/samples/20_18_conv.dat
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/vardok-viewer "$sample"
fi
shot=build/sample-view.png
xvfb-run -a build/bin/vardok-viewer --screenshot "$shot" "$sample"
echo "No display here: the view of $sample is in $(realpath "$shot")"
