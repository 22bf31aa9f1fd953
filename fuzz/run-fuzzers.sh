#!/usr/bin/env bash
# Runs the reader fuzzer for a bounded time on a corpus seeded with generated files; fails on any
# finding. Usage: fuzz/run-fuzzers.sh BUILD_FUZZ_DIR SAMPLES_DIR
set -euo pipefail
build=$(realpath "$1")
samples=$(realpath "$2")
fuzzer=$build/bin/reader_fuzzer

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus" "$work/artifacts"

# The default sample, another generated region, and its opening bytes.
cp "$samples/20_18_conv.dat" "$corpus/sample.dat"
"$build/bin/make-sample-geodata" "$work/other.dat" --region 0 255 --seed 7
for n in 6 18 24 160 1000 20000; do head -c "$n" "$work/other.dat" >"$corpus/head-$n.dat"; done

# Small fixtures: header (region 20 18, signature 80 00 10 00, 12 unread bytes) plus blocks.
header='\x14\x12\x80\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed() { printf "$header$2" >"$corpus/$1.dat"; }
seed flat '\x00\x00\x78\x00\xec\xff'
seed unknown-id '\x01\x02\x00\x00\x05\x00\x01\x00'
seed multilayer '\x41\x00\x02\x00\x01\x00\x02\x00\x0b\x00'"$(printf '\\x22\\x00%.0s' {1..11})"'\x00\x00\x10\x00\x00\x00'
seed complex-after-multilayer '\xff\x01\x01\x00\x07\x00\x40\x00'"$(printf '\\x5a%.0s' {1..128})"
seed cut-short '\x00\x00\x10\x00\x20\x00\x40\x00\x01\x02\x03'
printf '\x80\x00\x10\x00\x10\x00' >"$corpus/bad-signature.dat"

seconds=${FUZZ_SECONDS:-60}
echo "reader_fuzzer: $(ls "$corpus" | wc -l) seeds, $seconds s"
"$fuzzer" "$corpus" -max_total_time="$seconds" -max_len=32768 -timeout=10 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>"$work/log" || {
  tail -n 60 "$work/log"
  mkdir -p "$build/fuzz-findings" && cp -r "$work/artifacts/." "$build/fuzz-findings/"
  echo "reader_fuzzer found a fault; inputs kept in $build/fuzz-findings" >&2
  exit 1
}
grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov:' "$work/log" | tail -n 3
