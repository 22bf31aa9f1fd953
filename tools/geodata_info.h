#pragma once
// The core of geodata-info: reads a geodata file into a grid of its own and presents what the
// viewer would do with it, as text, JSON or a CSV of the stored blocks.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "geodata/reader.h"
#include "world/catalogue.h"

struct GeodataInfo {
  static constexpr std::size_t kKeptMessages = 1000;

  std::string file;  // the path as given
  // "Cannot open file ...": not opened, or (signature ok) a read failed part-way.
  std::string error;
  ReadSummary summary;
  std::string labelFile;  // lblFileName and lblCoords as the window would show them
  std::string labelCoords;
  std::vector<std::string> messages;  // the first kKeptMessages, in order
  std::unique_ptr<GeodataState> state = std::make_unique<GeodataState>();
};

GeodataInfo InspectGeodata(std::span<const std::byte> bytes, std::string_view path);
GeodataInfo InspectGeodataFile(const std::string& path);

// 0: read without message; 1: read with messages; 2: not opened, wrong signature, or a read that
// failed part-way. (geodata-info exits 3 when its output cannot be written.)
int InfoExitStatus(const GeodataInfo& info);

// The region numbers, recovered exactly from the origin.
int RegionX(const GeodataState& state);
int RegionY(const GeodataState& state);

std::string InfoText(const GeodataInfo& info);
// The end of InfoText: "Messages:      N", then the kept messages, one an indented line, and
// "  ... and N more" when some were only counted.
std::string InfoMessagesText(const GeodataInfo& info);
// The line, without its line break, that a file of exit status 2 gets on stderr: why it could
// not be opened or read ("Cannot open file "PATH". ..."), or "PATH: " and the wrong signature's
// message.
std::string InfoErrorLine(const GeodataInfo& info);
nlohmann::json InfoJson(const GeodataInfo& info);

// The file's catalogue entry, as the world view and geodata-map see it, before placing.
CatalogueEntry InfoEntry(const GeodataInfo& info);
// What placing among the other files given adds to a summary: "Status:        incomplete: holds
// 1000 whole blocks of 65536", and "Not drawn:     DRAWN is drawn in its place".
std::string StatusText(const CatalogueEntry& entry);
// The same as JSON fields: status, trailing_bytes, drawn_instead (a path or null).
void AddStatusJson(nlohmann::json& json, const CatalogueEntry& entry);

enum class InfoFormat { Text, Json, Blocks };

// What geodata-info prints for its files. Text: the summaries one after another, a blank line
// between them. Json: one compact line per file (JSON Lines), bytes of the names that are not
// UTF-8 replaced by U+FFFD. Both end with the file's status among the files given, so they are
// printed once every file is read. Blocks: one CSV under one header,
// index,x_index,y_index,X,Y,Height,WaterLevel,BlockType for every block a file stored, led by a
// `file` column (the path as given) when there are several files, printed as each is read.
class InfoPrinter {
 public:
  InfoPrinter(InfoFormat format, std::size_t fileCount)
      : format_(format), manyFiles_(fileCount > 1) {}
  // What to print for the file now: its CSV rows, or nothing while its summary waits.
  std::string Add(const GeodataInfo& info, std::string_view path);
  // Places every file added, then gives the summaries.
  std::string Finish();
  // Every file added, placed once Finish has run.
  const std::vector<CatalogueEntry>& Entries() const { return entries_; }

 private:
  struct Pending {
    std::size_t entry;
    std::string text;
    nlohmann::json json;
  };
  InfoFormat format_;
  bool manyFiles_;
  bool printedHeader_ = false;
  std::vector<CatalogueEntry> entries_;
  std::vector<Pending> pending_;
};
