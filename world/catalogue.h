#pragma once
// The catalogue of a world: which geodata files there are, what state each is in, and which
// square of the world each one sits at. Reading is left to the caller, one file at a time
// (CheckGeodataFile), so files can be read in parallel; placing them is a pure function.

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "geodata/geodata_state.h"
#include "world/file_identity.h"

// A square of the world, named by the region numbers of its file, 0 to 255 each.
struct RegionNumbers {
  int x = 0;
  int y = 0;
  friend bool operator==(const RegionNumbers&, const RegionNumbers&) = default;
};

// "20_18_conv.dat": the name the game gives a region's file, each number with at least two digits.
std::string RegionFileName(RegionNumbers region);
// The numbers of a file name that is exactly what RegionFileName makes; none for any other name.
std::optional<RegionNumbers> ParseRegionFileName(std::string_view fileName);

enum class FileStatus : std::uint8_t {
  Ok,              // read without messages
  Messages,        // read, with messages
  WrongSignature,  // the header failed the signature test
  Unreadable,      // could not be opened, or a read failed part-way
  Duplicate,       // another file is drawn at the same square
};
// "ok", "messages", "wrong_signature", "unreadable", "duplicate".
std::string_view StatusName(FileStatus status);

struct CatalogueEntry {
  std::string path;
  // What reading the file tells (CheckGeodataFile); status is never Duplicate here.
  FileStatus status = FileStatus::Unreadable;
  std::optional<RegionNumbers> headerRegion;  // when the header passed the signature test
  // The boxes the viewer would show opening the file (a failed open or read counts as one),
  // and the text of the first.
  std::uint64_t messages = 0;
  std::string firstMessage;
  // Blocks 0 .. storedBlocks-1 of the reader's grid were written by this file.
  int storedBlocks = 0;
  // The file read, taken before the read; none when it could not be opened, or when it was no
  // longer the same file after the read.
  std::optional<FileIdentity> identity{};
  // Set by PlaceEntries: the square the file sits at; none when it is only listed.
  std::optional<RegionNumbers> region;
};

// The files of a folder whose names end in ".dat", not looking into subfolders and leaving out
// folders named so; sorted by the bytes of their paths. Empty, with error set, when the folder
// cannot be listed.
std::vector<std::string> ListGeodataFiles(const std::string& folder, std::error_code& error);

// Reads path with the viewer's reader into state (the caller's, one per thread: 1.3 MB) and
// fills in everything but the placement. A stop request ends the reading at the next chunk
// of at most 1 MB, as a failed read would; the entry then says so and is of no further use.
CatalogueEntry CheckGeodataFile(const std::string& path, GeodataState& state,
                                std::stop_token stop = {});

// Files that claim one square: all their paths in byte order, the last of them is drawn.
struct Duplicates {
  RegionNumbers region;
  std::vector<std::string> paths;
};

// Places each entry at its header's region numbers; an entry without them (wrong signature, not
// opened) by its file name when that parses, otherwise nowhere: it is only listed. Where
// several entries claim one square, the one whose path is last in byte order is drawn and the
// others get status Duplicate. Returns those squares, in the order of their first entry.
std::vector<Duplicates> PlaceEntries(std::span<CatalogueEntry> entries);

// region 18 16 is claimed by "a" and "b"; "b" is drawn
std::string DuplicatesWarning(const Duplicates& duplicates);
