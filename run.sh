#!/usr/bin/env bash
# Installs what is missing, builds, and shows the generated sample region in the viewer. With no
# display it renders the view under Xvfb into a PNG instead and says where. Either way it says
# how to open the generated sample world in the world view.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)"

sample=build/samples/20_18_conv.dat
world=build/samples/world
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "The sample world in the world view: build/bin/vardok-viewer --world $world"
  exec build/bin/vardok-viewer "$sample"
fi
shot=build/sample-view.png
xvfb-run -a build/bin/vardok-viewer --screenshot "$shot" "$sample"
echo "No display here: the view of $sample is in $(realpath "$shot")"
worldShot=build/sample-world.png
status=0
xvfb-run -a build/bin/vardok-viewer --world "$world" --screenshot "$worldShot" 2>/dev/null ||
  status=$?
# Its defects (a wrong signature, a message, a cut file, a misnamed copy, a duplicate) make the
# exit status 1.
if [ "$status" -gt 1 ]; then exit "$status"; fi
echo "The sample world $world in the world view is in $(realpath "$worldShot");"
echo "with a display, open it with: build/bin/vardok-viewer --world $world"
