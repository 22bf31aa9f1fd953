#pragma once
// The default sample region (20_18, seed 1), read once the way the Open command reads it and kept
// for the run; a benchmark that finds it not whole stops.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/ignore_reader_events.h"
#include "geodata/reader.h"
#include "tools/sample_region.h"

inline const GeodataState& SampleRegion() {
  static const std::unique_ptr<GeodataState> state = [] {
    auto read = std::make_unique<GeodataState>();
    IgnoreReaderEvents events;
    const ReadSummary summary =
        ReadGeodata(MakeSampleRegion(20, 18, 1), "20_18_conv.dat", *read, events);
    if (summary.storedBlocks != kBlockCount) {
      std::fprintf(stderr, "the sample region holds %d blocks\n", summary.storedBlocks);
      std::abort();
    }
    return read;
  }();
  return *state;
}
