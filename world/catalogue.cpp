/*
 * Reads geodata files, judges what each holds and settles which one stands for a region that
 * several claim. CheckGeodataFile reads one path through a StoppableSource and passes the outcome
 * to EntryOfRead, which derives status, message count and first message. PlaceEntries then needs
 * all the entries together, as it assigns regions and marks the files that give way to another.
 * Drawn and CatalogueExitStatus depend on those marks, so they come after it.
 */
#include "world/catalogue.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "geodata/file_name.h"
#include "geodata/reader.h"

namespace {

// Keeps the text of the first message; the reader only counts the ones after it.
class FirstMessage final : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage& message, bool) override {
    text = MessageText(message);
    return false;
  }
  std::string text;
};

// A file's bytes until a stop is requested; then a read that fails with ECANCELED.
class StoppableSource final : public ChunkSource {
 public:
  // The source is held by reference and must outlive this object.
  StoppableSource(ChunkSource& source, std::stop_token stop)
      : source_(source), stop_(std::move(stop)) {}
  std::int64_t Read(std::span<std::byte> buffer) override {
    // The stop is looked at before each read, so one already under way finishes first.
    return stop_.stop_requested() ? -ECANCELED : source_.Read(buffer);
  }
  std::uint64_t ExpectedSize() const override { return source_.ExpectedSize(); }

 private:
  ChunkSource& source_;
  std::stop_token stop_;
};

// The region numbers a header carries, recovered from the origin the reader computed from them.
RegionNumbers HeaderRegion(const GeodataState& state) {
  // Region (20, 18) has its origin at 0, so an OriginX of -2 * kRegionSize gives 18. The cast cuts
  // toward zero, which is exact only because origins are whole multiples of the region size.
  constexpr float kRegionSize = kBlocksPerSide * kBlockSize;
  return {static_cast<int>(state.OriginX / kRegionSize) + 20,
          static_cast<int>(state.OriginY / kRegionSize) + 18};
}

// The numbers of the path's file name, when it is a region's name.
std::optional<RegionNumbers> NamedRegion(const std::string& path) {
  return ParseRegionFileName(std::filesystem::path(path).filename().string());
}

// ReadGeodataFile, reading through a StoppableSource.
FileRead ReadStoppably(const std::string& path, GeodataState& state, ReaderEvents& events,
                       std::stop_token stop) {
  FileChunkSource file(path);
  // The state is not touched when the file cannot be opened.
  if (!file.OpenError().empty()) return {file.OpenError(), {}};
  StoppableSource source(file, std::move(stop));
  // The summary is kept even when the read fails, so the entry can still tell how many blocks
  // arrived.
  FileRead read{{}, ReadGeodata(source, path, state, events)};
  if (read.summary.readError != 0)
    read.error = CannotOpenText(path, std::strerror(read.summary.readError));
  return read;
}

}  // namespace

std::string RegionFileName(RegionNumbers region) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d_%02d_conv.dat", region.x, region.y);
  return name;
}

std::string RegionLabel(RegionNumbers region) {
  const std::string name = RegionFileName(region);
  return name.substr(0, name.size() - std::string_view("_conv.dat").size());
}

std::optional<RegionNumbers> ParseRegionFileName(std::string_view fileName) {
  RegionNumbers region;
  const char* const end = fileName.data() + fileName.size();
  const auto x = std::from_chars(fileName.data(), end, region.x);
  // The end is tested before the character is looked at, since a string_view need not end in a
  // null.
  if (x.ec != std::errc{} || x.ptr == end || *x.ptr != '_') return std::nullopt;
  const auto y = std::from_chars(x.ptr + 1, end, region.y);
  // What follows the second number is not examined here; the comparison with the full spelling
  // below settles it.
  if (y.ec != std::errc{} || region.x < 0 || region.x > 255 || region.y < 0 || region.y > 255) {
    return std::nullopt;
  }
  // Anything but the game's own spelling ("5_18", "020_18", "+20", a suffix) is no region's name;
  // its letters may be in any case.
  const std::string spelled = RegionFileName(region);
  // The lengths must agree as well: "020_18_conv.dat" parses as (20, 18) and ends with
  // "20_18_conv.dat", but is one character longer.
  if (spelled.size() != fileName.size() || !EndsWithAnyCase(fileName, spelled)) return std::nullopt;
  return region;
}

std::string_view StatusName(FileStatus status) {
  switch (status) {
    case FileStatus::Ok:
      return "ok";
    case FileStatus::Misnamed:
      return "misnamed";
    case FileStatus::Incomplete:
      return "incomplete";
    case FileStatus::Messages:
      return "messages";
    case FileStatus::WrongSignature:
      return "wrong_signature";
    case FileStatus::Unreadable:
      return "unreadable";
  }
  return {};
}

// Files cut short, misnamed or read with messages still count as readable.
bool Readable(FileStatus status) {
  return status != FileStatus::WrongSignature && status != FileStatus::Unreadable;
}

bool Drawn(const CatalogueEntry& entry) {
  return entry.region && !entry.drawnInstead;
}

std::vector<std::string> ListGeodataFiles(const std::string& folder, std::error_code& error) {
  std::vector<std::string> paths;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!IsGeodataFileName(it->path().filename().string())) continue;
    std::error_code notFollowed;  // a dangling link is listed, and found unreadable when read
    if (it->is_directory(notFollowed)) continue;
    paths.push_back(it->path().string());
  }
  // A listing that breaks off partway is dropped whole, so that a part is not taken for the entire
  // folder.
  if (error) return {};
  // A directory is listed in no set order; sorting makes the result repeatable.
  std::sort(paths.begin(), paths.end());  // std::string compares bytes as unsigned char
  return OnePathPerFile(std::move(paths));
}

CatalogueEntry CheckGeodataFile(const std::string& path, GeodataState& state,
                                std::stop_token stop) {
  FirstMessage events;
  const std::optional<FileIdentity> before = IdentityOf(path);
  const FileRead read = ReadStoppably(path, state, events, std::move(stop));
  CatalogueEntry entry = EntryOfRead(path, read, state, events.text);
  // The identity is recorded only if it was the same before and after the read. A file replaced
  // meanwhile would otherwise have its old contents filed under an identity that does not match
  // them.
  if (before && IdentityOf(path) == before) entry.identity = before;
  return entry;
}

// The state must still be the one this read filled, because the header's region is taken from it.
CatalogueEntry EntryOfRead(const std::string& path, const FileRead& read, const GeodataState& state,
                           const std::string& firstMessage) {
  const ReadSummary& summary = read.summary;
  CatalogueEntry entry;
  entry.storedBlocks = summary.storedBlocks;
  entry.trailingBytes = summary.bytesAfterBlocks;
  entry.path = path;
  entry.messages = summary.messages + (read.error.empty() ? 0 : 1);
  // The reader's own message goes before the read error, though both are counted.
  entry.firstMessage = summary.messages > 0 ? firstMessage : read.error;
  // The catalogue's own findings follow the reader's messages.
  std::vector<std::string>& findings = entry.findings;
  // A block cut off in the middle is counted in storedBlocks but is not whole: 1000 stored with
  // the last one cut are reported as 999.
  const int wholeBlocks = summary.storedBlocks - (summary.lastBlockCut ? 1 : 0);
  if (summary.signatureOk && read.error.empty() && wholeBlocks < kBlockCount)
    findings.push_back("holds " + std::to_string(wholeBlocks) + " whole blocks of 65536");
  if (summary.bytesAfterBlocks > 0)
    findings.push_back(std::to_string(summary.bytesAfterBlocks) + " bytes after block 65536");
  // Taken before the name is compared, so that a complete file with the wrong name becomes
  // Misnamed and not Incomplete.
  const bool cut = !findings.empty();
  if (summary.signatureOk) {
    entry.headerRegion = HeaderRegion(state);
    const std::optional<RegionNumbers> named = NamedRegion(path);
    if (named && *named != *entry.headerRegion) {
      findings.push_back("named " + RegionLabel(*named) + ", header says " +
                         RegionLabel(*entry.headerRegion));
    }
  }
  // Must precede the addition below: a count of 0 here means that neither the reader nor a read
  // error left a text to show.
  if (entry.messages == 0 && !findings.empty()) entry.firstMessage = findings.front();
  entry.messages += findings.size();

  // Runs from the gravest status to the mildest and the first match wins. A misnamed file that is
  // also cut short is Incomplete, with both facts in its findings.
  if (!read.error.empty()) {
    entry.status = FileStatus::Unreadable;
  } else if (!summary.signatureOk) {
    entry.status = FileStatus::WrongSignature;
  } else if (summary.messages > 0) {
    entry.status = FileStatus::Messages;
  } else if (cut) {
    entry.status = FileStatus::Incomplete;
  } else if (!findings.empty()) {
    entry.status = FileStatus::Misnamed;
  } else {
    entry.status = FileStatus::Ok;
  }
  return entry;
}

std::vector<Duplicates> PlaceEntries(std::span<CatalogueEntry> entries) {
  // The entries claiming each square, in the order the squares are first claimed.
  std::map<int, std::size_t> squareSlot;
  std::vector<std::vector<std::size_t>> claims;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    CatalogueEntry& entry = entries[i];
    // The header outranks the name; a file whose header gave no region still gets the square its
    // name tells, if it has one.
    entry.region = entry.headerRegion ? entry.headerRegion : NamedRegion(entry.path);
    if (!entry.region) continue;
    // Each square has one key: (20, 18) gives 20 * 256 + 18 = 5138. The value is the index the new
    // list will have, so the list must be appended right after a key is added.
    const auto [slot, added] =
        squareSlot.try_emplace(entry.region->x * kBlocksPerSide + entry.region->y, claims.size());
    if (added) claims.emplace_back();
    claims[slot->second].push_back(i);
  }

  std::vector<Duplicates> duplicates;
  for (std::vector<std::size_t>& claim : claims) {
    // Clears the marks of an earlier placing, so a file whose rival has gone is drawn again.
    for (const std::size_t i : claim)
      entries[i].drawnInstead.reset();
    if (claim.size() < 2) continue;
    // Equal paths (a file listed twice) keep their order: the later one is drawn.
    std::stable_sort(claim.begin(), claim.end(), [&](std::size_t a, std::size_t b) {
      return entries[a].path < entries[b].path;
    });
    std::size_t drawn = claim.front();
    for (const std::size_t i : claim) {
      // With equal rank and path neither is preferred, and the later entry takes over.
      if (!DrawnRather(entries[drawn], entries[i])) drawn = i;
    }
    Duplicates& square = duplicates.emplace_back();
    square.region = *entries[claim.front()].region;
    square.drawn = entries[drawn].path;
    for (const std::size_t i : claim) {
      square.paths.push_back(entries[i].path);
      if (i != drawn) entries[i].drawnInstead = entries[drawn].path;
    }
  }
  return duplicates;
}

// Pairs compare left to right, so being readable counts first and a name that agrees with the
// header second: a readable misnamed file beats an unreadable one. Between equals the path that
// sorts last wins.
bool DrawnRather(const CatalogueEntry& a, const CatalogueEntry& b) {
  const auto rank = [](const CatalogueEntry& entry) {
    return std::pair{Readable(entry.status), entry.headerRegion == NamedRegion(entry.path)};
  };
  if (rank(a) != rank(b)) return rank(a) > rank(b);
  return a.path > b.path;
}

int CatalogueExitStatus(std::span<const CatalogueEntry> entries) {
  // Also true of an empty list, so finding no files gives 2.
  if (std::none_of(entries.begin(), entries.end(),
                   [](const CatalogueEntry& entry) { return Readable(entry.status); })) {
    return 2;
  }
  const bool clean = std::all_of(entries.begin(), entries.end(), [](const CatalogueEntry& entry) {
    // A flawless file that gave way to another for its square still makes the status 1.
    return entry.status == FileStatus::Ok && Drawn(entry);
  });
  return clean ? 0 : 1;
}

std::string DuplicatesWarning(const Duplicates& duplicates) {
  std::string text = "region " + std::to_string(duplicates.region.x) + " " +
                     std::to_string(duplicates.region.y) + " is claimed by ";
  const std::size_t count = duplicates.paths.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Three paths read as "a", "b" and "c".
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += "\"" + duplicates.paths[i] + "\"";
  }
  return text + "; \"" + duplicates.drawn + "\" is drawn";
}
