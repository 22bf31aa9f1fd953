#pragma once
// For reads that want the grid and the summary alone: no captions, and messages only counted.

#include "geodata/reader.h"

class QuietReaderEvents final : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return false; }
};
