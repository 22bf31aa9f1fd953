#pragma once
// What geodata-map's passes share: the workers and their progress, and a reader that only draws.

#include "geodata/reader.h"
#include "tools/every_core.h"

// Reads only to draw: messages were counted by the first pass.
class CountOnly final : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return false; }
};
