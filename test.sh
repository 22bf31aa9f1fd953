#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: formatting, the window-free
# tests under AddressSanitizer and UBSan, the tests that start threads under ThreadSanitizer, a
# bounded fuzz run, a smoke run of each benchmark, and last the whole test suite (window and
# picture tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
# One X server for all window and picture tests; -noreset keeps it from resetting (and refusing
# connections for a moment) whenever its last client leaves between two tests.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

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

echo "== tests that start threads under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build build-tsan -j"$jobs" --target thread_tests
# history_size=7: each thread remembers enough of its past accesses that a report shows both
# stacks, even when a worker read a whole file between the two.
TSAN_OPTIONS="halt_on_error=1 history_size=7" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads --no-tests=error

if [ -f fuzz/run-fuzzers.sh ]; then
  echo "== fuzzing"
  cmake --preset fuzz >/dev/null
  cmake --build build-fuzz -j"$jobs" --target reader_fuzzer make-sample-geodata
  fuzz/run-fuzzers.sh build-fuzz build/samples
fi

if [ -f bench/smoke.sh ]; then
  echo "== benchmark smoke run"
  "${xvfb[@]}" bench/smoke.sh build/bin
fi

echo "== all tests"
"${xvfb[@]}" ctest --test-dir build --output-on-failure -j"$jobs"
