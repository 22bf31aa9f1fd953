#pragma once
// Regions for the world tests: read from generated or hand-made bytes into a state of their own.

#include <memory>
#include <vector>

#include "geodata/reader.h"
#include "tools/sample_world.h"

class IgnoreEvents final : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return false; }
};

struct ReadRegion {
  std::unique_ptr<GeodataState> state = std::make_unique<GeodataState>();
  int storedBlocks = 0;
};

// Reads bytes into `into` (a fresh state when none), as a worker reads file after file into one.
inline ReadRegion ReadBytes(const std::vector<std::byte>& bytes, ReadRegion into = {}) {
  IgnoreEvents events;
  into.storedBlocks = ReadGeodata(bytes, "region.dat", *into.state, events).storedBlocks;
  return into;
}

inline ReadRegion ReadWorldRegion(RegionNumbers region, std::uint32_t seed = 1) {
  return ReadBytes(MakeWorldRegion(region, seed));
}
