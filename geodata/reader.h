#pragma once
// Reads a geodata file's bytes into the block grid and region values, reporting to the window
// what it must show, in the order the window must show it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geodata/geodata_state.h"

// What the window does while a file is read, in the order the reader calls it.
class ReaderEvents {
 public:
  virtual ~ReaderEvents() = default;
  virtual void SetFileNameCaption(const std::string& caption) = 0;  // lblFileName
  virtual void SetCoordsCaption(const std::string& caption) = 0;    // lblCoords
  // A message box; closesWindow is set for the messages after which the main window closes.
  virtual void ShowMessage(const std::string& text, bool closesWindow) = 0;
};

struct ReadSummary {
  bool signatureOk = false;
  int storedBlocks = 0;  // blocks 0 .. storedBlocks-1 of the grid were written by this file
  int flatBlocks = 0;
  int complexBlocks = 0;
  int multilayerBlocks = 0;
  std::uint64_t messages = 0;  // messages raised in all
  bool closesWindow = false;   // a message that closes the main window was raised
};

// Parses a whole file held in memory. On a wrong signature only the message is raised and
// `state` is left untouched; otherwise captions, region values and blocks follow the stream.
// fileName may carry a directory; the caption is its last component. Reading stops after the
// 65536th block. A block that the end of the file cuts short is not stored and ends the reading;
// a multilayer block is stored once its cells are all whole. Height and water level are 0 until
// the first flat block.
ReadSummary ReadGeodata(std::span<const std::byte> bytes, std::string_view fileName,
                        GeodataState& state, ReaderEvents& events);

// The whole file in one read, or the text of the box shown when it cannot be opened:
// Cannot open file "FULL PATH". DESCRIPTION.
struct FileBytes {
  std::vector<std::byte> bytes;
  std::string error;  // empty when the file was read
};
FileBytes LoadFileBytes(const std::string& path);

// Opening a file: LoadFileBytes, then ReadGeodata over the bytes, which are freed before it
// returns. With openError set nothing was read and no event was raised.
struct FileRead {
  std::string openError;
  ReadSummary summary;
};
FileRead ReadGeodataFile(const std::string& path, GeodataState& state, ReaderEvents& events);
