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
#include "geodata/reader.h"
#include "world/file_identity.h"

// A square of the world, named by the region numbers of its file, 0 to 255 each.
struct RegionNumbers {
  int x = 0;
  int y = 0;
  friend bool operator==(const RegionNumbers&, const RegionNumbers&) = default;
};

// "20_18_conv.dat": the name the game gives a region's file, each number with at least two digits.
std::string RegionFileName(RegionNumbers region);
// "xx_yy": the numbers as the region's file name gives them.
std::string RegionLabel(RegionNumbers region);
// The numbers of a file name that is what RegionFileName makes, its letters in any case; none for
// any other name.
std::optional<RegionNumbers> ParseRegionFileName(std::string_view fileName);

// A file's one status: the first of these, from the last up, that applies.
enum class FileStatus : std::uint8_t {
  Ok,              // read whole, without messages, named as its header says
  Misnamed,        // named xx_yy_conv.dat, but its header names other numbers
  Incomplete,      // its block stream ends before block 65536 is whole, or bytes follow it
  Messages,        // read, with messages
  WrongSignature,  // the header failed the signature test
  Unreadable,      // could not be opened, or a read failed part-way
};
// "ok", "misnamed", "incomplete", "messages", "wrong_signature", "unreadable".
std::string_view StatusName(FileStatus status);
// Whether the file's blocks were read: every status but a wrong signature and unreadable.
bool Readable(FileStatus status);

struct CatalogueEntry {
  std::string path;
  // What reading the file tells (CheckGeodataFile).
  FileStatus status = FileStatus::Unreadable;
  std::optional<RegionNumbers> headerRegion;  // when the header passed the signature test
  // What the file says: the boxes the viewer would show opening it (a failed open or read counts
  // as one), then "holds N whole blocks of 65536" or "N bytes after block 65536", then "named
  // 27_21, header says 20_18"; and the text of the first.
  std::uint64_t messages = 0;
  std::string firstMessage;
  std::vector<std::string> findings;  // the catalogue's own: cut short, misnamed
  // Blocks 0 .. storedBlocks-1 of the reader's grid were written by this file, a last block cut
  // short included.
  int storedBlocks = 0;
  std::uint64_t trailingBytes = 0;  // bytes after the 65536th block
  // The file read, taken before the read; none when it could not be opened, or when it was no
  // longer the same file after the read.
  std::optional<FileIdentity> identity{};
  // Set by PlaceEntries: the square the file sits at (none when it is only listed), and the path
  // of the file drawn there in its place.
  std::optional<RegionNumbers> region;
  std::optional<std::string> drawnInstead;
};
// Whether the entry's square shows this file.
bool Drawn(const CatalogueEntry& entry);

// The files of a folder whose names are geodata files' (IsGeodataFileName), not looking into
// subfolders and leaving out folders named so; sorted by the bytes of their paths, each file once
// (OnePathPerFile). Empty, with error set, when the folder cannot be listed.
std::vector<std::string> ListGeodataFiles(const std::string& folder, std::error_code& error);

// Reads path with the viewer's reader into state (the caller's, one per thread: 1.3 MB) and
// fills in everything but the placement. A stop request ends the reading at the next chunk
// of at most 1 MB, as a failed read would; the entry then says so and is of no further use.
CatalogueEntry CheckGeodataFile(const std::string& path, GeodataState& state,
                                std::stop_token stop = {});
// The entry of a file read already: read into state, the reader's first message given.
CatalogueEntry EntryOfRead(const std::string& path, const FileRead& read, const GeodataState& state,
                           const std::string& firstMessage);

// Files that claim one square: all their paths in byte order, and the one drawn.
struct Duplicates {
  RegionNumbers region;
  std::vector<std::string> paths;
  std::string drawn;
};

// Places each entry at its header's region numbers; an entry without them (wrong signature, not
// opened) by its file name when that parses, otherwise nowhere: it is only listed. Of several
// entries claiming one square, a readable one beats a broken one, then one named as its header
// says beats one that is not, then the later path in byte order wins; the others name it in
// drawnInstead. Returns those squares, in the order of their first entry.
std::vector<Duplicates> PlaceEntries(std::span<CatalogueEntry> entries);

// Whether a is drawn rather than b where both claim one square: a readable file before a broken
// one, then a file named as its header says, then the later path in byte order.
bool DrawnRather(const CatalogueEntry& a, const CatalogueEntry& b);

// The exit status of a program that shows placed entries: 0 when every file is ok and drawn, 1
// when some file is not ok or not drawn, 2 when none is readable (or there is none).
int CatalogueExitStatus(std::span<const CatalogueEntry> entries);

// region 18 16 is claimed by "a" and "b"; "b" is drawn
std::string DuplicatesWarning(const Duplicates& duplicates);
