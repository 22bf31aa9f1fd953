#!/usr/bin/env bash
# Installs what is missing, builds, and shows the generated sample region.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)"

sample=build/samples/20_18_conv.dat
build/bin/geodata-info "$sample"
