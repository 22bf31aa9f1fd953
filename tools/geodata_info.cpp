/*
 * Runs the geodata reader with a listener that gathers its captions and messages, then turns the
 * result into text, JSON or CSV. The inspecting functions fill one GeodataInfo, and the functions
 * that present it read that alone. Its error and signature flag decide how much can be shown:
 * without a good signature the grid is not described. A printer collects a catalogue entry per
 * file, because a file's status can depend on the others. Its summaries therefore wait for Finish,
 * while CSV rows are returned as each file is added.
 */
#include "tools/geodata_info.h"

#include <cmath>
#include <cstdio>

#include "geodata/number_text.h"

namespace {

// Writes straight into the GeodataInfo it was given, so that object must outlive the read.
class CollectedEvents : public ReaderEvents {
 public:
  explicit CollectedEvents(GeodataInfo& info) : info_(info) {}
  void SetFileNameCaption(const std::string& caption) override { info_.labelFile = caption; }
  void SetCoordsCaption(const std::string& caption) override { info_.labelCoords = caption; }
  // The message is stored before the test, so number 1000 is still kept and is the first one
  // answered with false. The summary holds the full count, which can be larger than this list.
  bool ShowMessage(const ReaderMessage& message, bool) override {
    info_.messages.push_back(MessageText(message));
    return info_.messages.size() < GeodataInfo::kKeptMessages;
  }

 private:
  GeodataInfo& info_;
};

// The decimal point is fixed, since a decimal comma would split a CSV column.
std::string Number(float value) {
  return GeneralNumberText(value, '.');
}

// Whole numbers as JSON integers, anything else as a double.
nlohmann::json JsonNumber(float value) {
  // NaN differs from itself and so fails the first test; infinity passes it but fails the second.
  // The bound also keeps the cast within 64 bits. So -32768 becomes an integer and 2.5 stays a
  // double.
  if (std::trunc(value) == value && std::fabs(value) < 9.0e15f) {
    return static_cast<std::int64_t>(value);
  }
  return static_cast<double>(value);
}

constexpr const char* kCsvHeader = "index,x_index,y_index,X,Y,Height,WaterLevel,BlockType\n";

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text) {
  // Plain text passes unchanged, while a"b,c becomes "a""b,c" with the outer quotes included.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// One row for every block the file stored, each led by firstColumns.
std::string BlocksCsv(const GeodataInfo& info, const std::string& firstColumns) {
  std::string csv;
  // Blocks lie in the grid in index order with yIndex running fastest. With 256 blocks a side, k =
  // 300 has x_index 1 (300 / 256) and y_index 44 (the remainder).
  for (int k = 0; k < info.summary.storedBlocks; ++k) {
    const TBlockRecord& b = info.state->BlockGrid[static_cast<std::size_t>(k)];
    // Room for "0x", four hex digits and the terminating null, which take 7 of the 8 characters.
    char type[8];
    std::snprintf(type, sizeof type, "0x%04X", static_cast<unsigned>(b.BlockType));
    csv += firstColumns + std::to_string(k) + "," + std::to_string(k / kBlocksPerSide) + "," +
           std::to_string(k % kBlocksPerSide) + "," + Number(b.X) + "," + Number(b.Y) + "," +
           Number(b.Height) + "," + Number(b.WaterLevel) + "," + type + "\n";
  }
  return csv;
}

}  // namespace

GeodataInfo InspectGeodata(std::span<const std::byte> bytes, std::string_view path) {
  GeodataInfo info;
  info.file = path;
  CollectedEvents events(info);
  info.summary = ReadGeodata(bytes, path, *info.state, events);
  return info;
}

// Unlike the variant for bytes in memory, this one can also fill error, which InfoExitStatus turns
// into 2.
GeodataInfo InspectGeodataFile(const std::string& path) {
  GeodataInfo info;
  info.file = path;
  CollectedEvents events(info);
  const FileRead file = ReadGeodataFile(path, *info.state, events);
  info.error = file.error;
  info.summary = file.summary;
  return info;
}

int InfoExitStatus(const GeodataInfo& info) {
  // Tested before the messages, so a read that broke off after a good signature gives 2 and not 1.
  if (!info.error.empty() || !info.summary.signatureOk) return 2;
  return info.summary.messages == 0 ? 0 : 1;
}

int RegionX(const GeodataState& state) {
  // A region is 32768 units wide and number 20 starts at 0: an origin of 65536 gives 2 + 20 = 22,
  // and -65536 gives 18. Origins are whole multiples, so the division loses nothing.
  return static_cast<int>(state.OriginX) / 32768 + 20;
}
int RegionY(const GeodataState& state) {
  // The same with 18 as the number at 0: an origin of -32768 gives 17.
  return static_cast<int>(state.OriginY) / 32768 + 18;
}

std::string InfoText(const GeodataInfo& info) {
  // A file that was not opened has just its error. One that failed part-way has a good signature
  // and goes on to the full summary of what was read.
  if (!info.error.empty() && !info.summary.signatureOk) return info.error + "\n";
  std::string text = "File:          " + info.file + "\n";
  // Relies on the reader having raised a message for the wrong signature; at(0) would throw on an
  // empty list.
  if (!info.summary.signatureOk)
    return text + "Signature:     wrong\nMessages:      " + info.messages.at(0) + "\n";

  const GeodataState& s = *info.state;
  const ReadSummary& r = info.summary;
  text += "Region:        " + std::to_string(RegionX(s)) + " " + std::to_string(RegionY(s)) + "\n";
  text += "Origin:        " + info.labelCoords + "\n";
  text += "Centre:        X=" + Number(s.CenterX) + "; Y=" + Number(s.CenterY) + "\n";
  text += "Lowest height: " + Number(s.MinHeight) + "\n";
  text += "Blocks:        " + std::to_string(r.storedBlocks) +
          " stored: " + std::to_string(r.flatBlocks) + " flat, " + std::to_string(r.complexBlocks) +
          " complex, " + std::to_string(r.multilayerBlocks) + " multilayer\n";
  return text + InfoMessagesText(info);
}

std::string InfoMessagesText(const GeodataInfo& info) {
  const ReadSummary& r = info.summary;
  std::string text = "Messages:      " + std::to_string(r.messages);
  if (r.closesWindow) text += " (the viewer would close)";
  text += "\n";
  for (const std::string& message : info.messages)
    text += "  " + message + "\n";
  // With 1200 messages raised and 1000 kept, the line says "... and 200 more".
  if (r.messages > info.messages.size()) {
    text += "  ... and " + std::to_string(r.messages - info.messages.size()) + " more\n";
  }
  return text;
}

// For files of exit status 2. After a read without error or message there is nothing to quote, and
// at(0) would throw.
std::string InfoErrorLine(const GeodataInfo& info) {
  return info.error.empty() ? info.file + ": " + info.messages.at(0) : info.error;
}

nlohmann::json InfoJson(const GeodataInfo& info) {
  const GeodataState& s = *info.state;
  const ReadSummary& r = info.summary;
  nlohmann::json json = {
      {"file", info.file},
      {"signature_ok", r.signatureOk},
      {"messages", info.messages},
      {"messages_total", r.messages},
      {"closes_window", r.closesWindow},
  };
  // The keys are set to null rather than left out, so every object has the same fields whatever
  // the signature.
  if (!r.signatureOk) {
    for (const char* key :
         {"region", "origin", "center", "min_height", "label_file", "label_coords", "blocks"}) {
      json[key] = nullptr;
    }
    return json;
  }
  json["region"] = {{"x", RegionX(s)}, {"y", RegionY(s)}};
  json["origin"] = {{"x", JsonNumber(s.OriginX)}, {"y", JsonNumber(s.OriginY)}};
  json["center"] = {{"x", JsonNumber(s.CenterX)}, {"y", JsonNumber(s.CenterY)}};
  json["min_height"] = JsonNumber(s.MinHeight);
  json["label_file"] = info.labelFile;
  json["label_coords"] = info.labelCoords;
  json["blocks"] = {{"stored", r.storedBlocks},
                    {"flat", r.flatBlocks},
                    {"complex", r.complexBlocks},
                    {"multilayer", r.multilayerBlocks}};
  return json;
}

CatalogueEntry InfoEntry(const GeodataInfo& info) {
  return EntryOfRead(info.file, {info.error, info.summary}, *info.state,
                     info.messages.empty() ? std::string() : info.messages.front());
}

std::string StatusText(const CatalogueEntry& entry) {
  std::string text = "Status:        " + std::string(StatusName(entry.status));
  for (std::size_t i = 0; i < entry.findings.size(); ++i)
    text += (i == 0 ? ": " : "; ") + entry.findings[i];
  text += "\n";
  if (entry.drawnInstead)
    text += "Not drawn:     " + *entry.drawnInstead + " is drawn in its place\n";
  return text;
}

// Call it after PlaceEntries, as Finish does, so that the entry already tells which file is drawn
// in its place.
void AddStatusJson(nlohmann::json& json, const CatalogueEntry& entry) {
  json["status"] = StatusName(entry.status);
  json["trailing_bytes"] = entry.trailingBytes;
  json["drawn_instead"] = entry.drawnInstead ? nlohmann::json(*entry.drawnInstead) : nullptr;
}

std::string InfoPrinter::Add(const GeodataInfo& info, std::string_view path) {
  // Stored even for a file that could not be opened, so it takes part in the exit status. Pending
  // summaries keep an index, because a pointer would dangle when the vector grows.
  entries_.push_back(InfoEntry(info));
  // A file that could not be opened has nothing to show.
  if (!info.error.empty() && !info.summary.signatureOk) return {};
  switch (format_) {
    case InfoFormat::Text:
      pending_.push_back({entries_.size() - 1, InfoText(info), {}});
      return {};
    case InfoFormat::Json:
      pending_.push_back({entries_.size() - 1, {}, InfoJson(info)});
      return {};
    case InfoFormat::Blocks:
      break;
  }
  std::string out;
  // The header comes with the first file that gets this far, not with the first one given, so
  // unopened files before it do not matter.
  if (!printedHeader_) out = manyFiles_ ? "file," + std::string(kCsvHeader) : kCsvHeader;
  printedHeader_ = true;
  return out + BlocksCsv(info, manyFiles_ ? CsvField(path) + "," : "");
}

std::string InfoPrinter::Finish() {
  // Needs the entries of all files, hence not done in Add. It also runs for the CSV, where no
  // summary is pending and the returned text is empty, because the caller reads the placed entries
  // afterwards.
  PlaceEntries(entries_);
  std::string out;
  for (Pending& summary : pending_) {
    const CatalogueEntry& entry = entries_[summary.entry];
    if (format_ == InfoFormat::Json) {
      AddStatusJson(summary.json, entry);
      // An indent of -1 keeps the object on one line. The replace handler is needed because dump
      // throws by default on a path that is not valid UTF-8.
      out += summary.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } else {
      if (&summary != &pending_.front()) out += "\n";
      out += summary.text + StatusText(entry);
    }
  }
  return out;
}
