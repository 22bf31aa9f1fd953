#include "world/catalogue.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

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
  StoppableSource(ChunkSource& source, std::stop_token stop)
      : source_(source), stop_(std::move(stop)) {}
  std::int64_t Read(std::span<std::byte> buffer) override {
    return stop_.stop_requested() ? -ECANCELED : source_.Read(buffer);
  }
  std::uint64_t ExpectedSize() const override { return source_.ExpectedSize(); }

 private:
  ChunkSource& source_;
  std::stop_token stop_;
};

// The region numbers a header carries, recovered from the origin the reader computed from them.
RegionNumbers HeaderRegion(const GeodataState& state) {
  constexpr float kRegionSize = kBlocksPerSide * kBlockSize;
  return {static_cast<int>(state.OriginX / kRegionSize) + 20,
          static_cast<int>(state.OriginY / kRegionSize) + 18};
}

// ReadGeodataFile, reading through a StoppableSource.
FileRead ReadStoppably(const std::string& path, GeodataState& state, ReaderEvents& events,
                       std::stop_token stop) {
  FileChunkSource file(path);
  if (!file.OpenError().empty()) return {file.OpenError(), {}};
  StoppableSource source(file, std::move(stop));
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

std::optional<RegionNumbers> ParseRegionFileName(std::string_view fileName) {
  RegionNumbers region;
  const char* const end = fileName.data() + fileName.size();
  const auto x = std::from_chars(fileName.data(), end, region.x);
  if (x.ec != std::errc{} || x.ptr == end || *x.ptr != '_') return std::nullopt;
  const auto y = std::from_chars(x.ptr + 1, end, region.y);
  if (y.ec != std::errc{} || region.x < 0 || region.x > 255 || region.y < 0 || region.y > 255) {
    return std::nullopt;
  }
  // Anything but the game's own spelling ("5_18", "020_18", "+20", a suffix) is no region's name.
  if (RegionFileName(region) != fileName) return std::nullopt;
  return region;
}

std::string_view StatusName(FileStatus status) {
  switch (status) {
    case FileStatus::Ok:
      return "ok";
    case FileStatus::Messages:
      return "messages";
    case FileStatus::WrongSignature:
      return "wrong_signature";
    case FileStatus::Unreadable:
      return "unreadable";
    case FileStatus::Duplicate:
      return "duplicate";
  }
  return {};
}

std::vector<std::string> ListGeodataFiles(const std::string& folder, std::error_code& error) {
  std::vector<std::string> paths;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().ends_with(".dat")) continue;
    std::error_code notFollowed;  // a dangling link is listed, and found unreadable when read
    if (it->is_directory(notFollowed)) continue;
    paths.push_back(it->path().string());
  }
  if (error) return {};
  std::sort(paths.begin(), paths.end());  // std::string compares bytes as unsigned char
  return paths;
}

CatalogueEntry CheckGeodataFile(const std::string& path, GeodataState& state,
                                std::stop_token stop) {
  FirstMessage events;
  const std::optional<FileIdentity> before = IdentityOf(path);
  const FileRead read = ReadStoppably(path, state, events, std::move(stop));
  CatalogueEntry entry;
  if (before && IdentityOf(path) == before) entry.identity = before;
  entry.storedBlocks = read.summary.storedBlocks;
  entry.path = path;
  if (read.summary.signatureOk) entry.headerRegion = HeaderRegion(state);
  entry.messages = read.summary.messages + (read.error.empty() ? 0 : 1);
  entry.firstMessage = read.summary.messages > 0 ? events.text : read.error;
  if (!read.error.empty()) {
    entry.status = FileStatus::Unreadable;
  } else if (!read.summary.signatureOk) {
    entry.status = FileStatus::WrongSignature;
  } else {
    entry.status = read.summary.messages > 0 ? FileStatus::Messages : FileStatus::Ok;
  }
  return entry;
}

std::vector<Duplicates> PlaceEntries(std::span<CatalogueEntry> entries) {
  // The entries claiming each square, in the order the squares are first claimed.
  std::map<int, std::size_t> squareSlot;
  std::vector<std::vector<std::size_t>> claims;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    CatalogueEntry& entry = entries[i];
    entry.region = entry.headerRegion
                       ? entry.headerRegion
                       : ParseRegionFileName(std::filesystem::path(entry.path).filename().string());
    if (!entry.region) continue;
    const auto [slot, added] =
        squareSlot.try_emplace(entry.region->x * kBlocksPerSide + entry.region->y, claims.size());
    if (added) claims.emplace_back();
    claims[slot->second].push_back(i);
  }

  std::vector<Duplicates> duplicates;
  for (std::vector<std::size_t>& claim : claims) {
    if (claim.size() < 2) continue;
    // Equal paths (a file listed twice) keep their order: the later one is drawn.
    std::stable_sort(claim.begin(), claim.end(), [&](std::size_t a, std::size_t b) {
      return entries[a].path < entries[b].path;
    });
    Duplicates& square = duplicates.emplace_back();
    square.region = *entries[claim.front()].region;
    for (const std::size_t i : claim) {
      square.paths.push_back(entries[i].path);
      if (i != claim.back()) entries[i].status = FileStatus::Duplicate;
    }
  }
  return duplicates;
}

std::string DuplicatesWarning(const Duplicates& duplicates) {
  std::string text = "region " + std::to_string(duplicates.region.x) + " " +
                     std::to_string(duplicates.region.y) + " is claimed by ";
  const std::size_t count = duplicates.paths.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += "\"" + duplicates.paths[i] + "\"";
  }
  return text + "; \"" + duplicates.paths.back() + "\" is drawn";
}
