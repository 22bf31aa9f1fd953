#!/usr/bin/env bash
# Runs every benchmark once with the shortest settings, to prove they still run; figures come
# from full runs (see README). Usage: bench/smoke.sh BIN_DIR
set -euo pipefail
bin=$1
"$bin/bench-reader" --flood-mb 16 --benchmark_min_time=0.01
"$bin/bench-mesh" --benchmark_min_time=0.01
"$bin/bench-tile" --benchmark_min_time=0.01
"$bin/bench-ray-cast" --step 25
"$bin/bench-info-scan" --regions 5
"$bin/bench-map" --smoke
"$bin/bench-tiles" --smoke
"$bin/bench-render" --runs 1
"$bin/bench-render" --runs 1 --size 1000,800
"$bin/bench-viewer-memory"
"$bin/bench-drag" --smoke
"$bin/bench-drag" --smoke --size 1000,800
"$bin/bench-world" --smoke
"$bin/bench-diff" --smoke
