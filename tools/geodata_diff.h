#pragma once
// What geodata-diff and geodata-map --diff share: taking OLD and NEW (both files or both
// folders), pairing their files by square, comparing each square, and how the results are
// written: a line per square, JSON, or a CSV of the changed blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/world_diff.h"

// The exit status: 0 no difference, 1 some difference, 2 trouble (a usage error, a side that
// cannot be listed or read at all), 3 the output could not be written.
inline constexpr int kDiffSame = 0;
inline constexpr int kDiffDifferent = 1;
inline constexpr int kDiffTrouble = 2;
inline constexpr int kDiffCannotWrite = 3;

struct DiffSides {
  bool folders = false;
  std::vector<std::string> oldPaths;
  std::vector<std::string> newPaths;
};

// The files of OLD and NEW: both files, or the .dat files of both folders. None when they are
// not both of one kind (`usageError` says why), or when a folder cannot be listed (printed on
// stderr, led by `tool`).
std::optional<DiffSides> ListSides(const char* tool, const std::string& oldInput,
                                   const std::string& newInput, std::string& usageError);

// Reads the header of every file on every core, places each side's files as the catalogue does
// and pairs the files drawn at each square; two files given are one pair. Squares claimed twice
// and files placed nowhere are named on stderr. None when a file given alone cannot be opened
// (printed on stderr).
std::optional<std::vector<SquarePair>> PairSides(const char* tool, const DiffSides& sides);

// "20_18", or "-" for two files of which neither could be placed.
std::string SquareLabel(const std::optional<RegionNumbers>& region);

// The squares compared so far, by what they are.
struct DiffTotal {
  std::size_t squares = 0, same = 0, changed = 0, added = 0, removed = 0, unreadable = 0;
  std::uint64_t blocks = 0;  // changed blocks of the changed squares
  void Add(const SquareDiff& diff);
  int ExitStatus() const { return squares == same ? kDiffSame : kDiffDifferent; }
};

// The line of a square that is not the same, without its line break:
// 20_18 changed: 3 blocks (kind 1, height 2, water 0, bytes 0, missing in old 0, missing in
// new 0); rise 2000, drop 15; i 4..9, j 7..7; x 512..1280, y 896..1024
std::string DiffLine(const SquareDiff& diff);
// total: 4 squares, 1 same, 1 changed, 1 added, 1 removed, 0 unreadable; 3 blocks changed
std::string TotalLine(const DiffTotal& total);
// One compact JSON object, without its line break.
std::string DiffJson(const SquareDiff& diff);
std::string TotalJson(const DiffTotal& total);

// The CSV of the changed blocks: its header, then a row per block.
inline constexpr const char* kBlocksCsvHeader =
    "region,i,j,change,old_type,new_type,old_height,new_height,old_water,new_water\n";
std::string BlockCsvRow(const std::string& label, const BlockDiff& block);
