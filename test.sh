#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: formatting, the window-free
# tests under AddressSanitizer and UBSan, a bounded fuzz run, a smoke run of each benchmark, and
# last the whole test suite (window and picture tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

scripts/install-deps.sh

echo "== clang-format"
git ls-files -co --exclude-standard -- '*.cpp' '*.h' | xargs -r clang-format --dry-run -Werror

echo "== build (release)"
cmake --preset release >/dev/null
cmake --build build -j"$jobs"

echo "== window-free tests under ASan+UBSan"
cmake --preset asan >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -f fuzz/run-fuzzers.sh ]; then
  echo "== fuzzing"
  cmake --preset fuzz >/dev/null
  cmake --build build-fuzz -j"$jobs" --target reader_fuzzer make-sample-geodata
  fuzz/run-fuzzers.sh build-fuzz build/samples
fi

if [ -f bench/smoke.sh ]; then
  echo "== benchmark smoke run"
  xvfb-run -a bench/smoke.sh build/bin
fi

echo "== all tests"
xvfb-run -a ctest --test-dir build --output-on-failure -j"$jobs"
