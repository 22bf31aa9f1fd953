#pragma once
// Reads for benchmarks: captions and messages go nowhere, so only the reading is measured.

#include "geodata/reader.h"

class IgnoreReaderEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return true; }
};
