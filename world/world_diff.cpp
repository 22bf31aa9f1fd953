/*
 * Compares the files of two worlds square by square, trying the cheapest test first. PairSquares
 * joins the two sides' entries by region; DiffSquare then compares a pair's raw bytes through two
 * small windows, and only where that does not settle it reads both files whole, parses each for
 * its status and walks their blocks. Buffers and the block grid live in the DiffWorkspace and are
 * overwritten from one call to the next, so two calls must not share one at the same time.
 */
#include "world/world_diff.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "geodata/quiet_reader_events.h"
#include "geodata/reader.h"

namespace {

// The first 18 bytes of a file, however large it is.
class HeaderOnly final : public ChunkSource {
 public:
  explicit HeaderOnly(ChunkSource& file) : file_(file) {}
  std::int64_t Read(std::span<std::byte> buffer) override {
    // Caps each request at what is left of the header. An error is passed on and uses up none of
    // the allowance.
    const std::int64_t n = file_.Read(buffer.first(std::min(buffer.size(), left_)));
    if (n > 0) left_ -= static_cast<std::size_t>(n);
    return n;
  }
  std::uint64_t ExpectedSize() const override { return kGeodataHeaderSize; }

 private:
  ChunkSource& file_;
  std::size_t left_ = kGeodataHeaderSize;
};

// Named xx_yy_conv.dat while its header names other numbers.
bool NamedOtherwise(const CatalogueEntry& entry) {
  const std::optional<RegionNumbers> named =
      ParseRegionFileName(std::filesystem::path(entry.path).filename().string());
  // False also when the name does not parse or the header gives no numbers, as there is then
  // nothing to disagree.
  return named && entry.headerRegion && *named != *entry.headerRegion;
}

// The status the catalogue gives the file whose bytes were read (or could not be).
FileStatus StatusOf(const std::string& path, const std::string& readError, const FileBytes& bytes,
                    std::unique_ptr<GeodataState>& grid) {
  if (!readError.empty()) return FileStatus::Unreadable;
  // The grid is kept for later calls and each parse overwrites it, so only the returned status
  // outlives the next call.
  if (!grid) grid = std::make_unique<GeodataState>();
  QuietReaderEvents events;
  const FileRead read{{}, ReadGeodata(bytes.View(), path, *grid, events)};
  return EntryOfRead(path, read, *grid, {}).status;
}

// Reads up to the window's end or the file's, as a read may give less than asked: how many bytes,
// or -errno.
std::int64_t Fill(FileChunkSource& file, std::span<std::byte> window) {
  std::size_t filled = 0;
  while (filled < window.size()) {
    const std::int64_t n = file.Read(window.subspan(filled));
    if (n < 0) return n;
    // The end of the file: the count returned is then short, or 0 when nothing was left.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(filled);
}

// Whether the two files hold the same bytes, read side by side a window at a time into buffers
// that stay in the cache. False too when either cannot be opened or read.
bool SameBytes(const std::string& oldPath, const std::string& newPath, DiffWorkspace& workspace) {
  FileChunkSource oldFile(oldPath), newFile(newPath);
  // Files of different sizes are told apart here without reading a byte.
  if (!oldFile.OpenError().empty() || !newFile.OpenError().empty() ||
      oldFile.ExpectedSize() != newFile.ExpectedSize()) {
    return false;
  }
  const std::span<std::byte> oldWindow(workspace.oldWindow.get(), DiffWorkspace::kWindow);
  const std::span<std::byte> newWindow(workspace.newWindow.get(), DiffWorkspace::kWindow);
  for (;;) {
    const std::int64_t oldRead = Fill(oldFile, oldWindow), newRead = Fill(newFile, newWindow);
    // The order of the tests matters: memcmp runs only once both counts are known to be equal and
    // not negative, since a negative one cast to size_t would be a huge length.
    if (oldRead < 0 || oldRead != newRead ||
        std::memcmp(oldWindow.data(), newWindow.data(), static_cast<std::size_t>(oldRead)) != 0) {
      return false;
    }
    // Both files ended together and no window differed.
    if (oldRead == 0) return true;
  }
}

// A missing block or a changed type word ends the comparison, so those bits stand alone. Only
// height and water can combine: a flat block with both changed gives 2 | 4 = 6.
std::uint8_t ChangeOf(const StreamBlock* oldBlock, const StreamBlock* newBlock) {
  if (!oldBlock) return kMissingOld;
  if (!newBlock) return kMissingNew;
  if (oldBlock->type != newBlock->type) return kKindChanged;
  if (oldBlock->type == 0) {
    return static_cast<std::uint8_t>(
        (oldBlock->height != newBlock->height ? kHeightChanged : 0) |
        (oldBlock->waterLevel != newBlock->waterLevel ? kWaterChanged : 0));
  }
  return std::ranges::equal(oldBlock->bytes, newBlock->bytes) ? 0 : kBytesChanged;
}

// Walks both block streams side by side, block k against block k, counting what changed.
void CompareBlocks(std::span<const std::byte> oldFile, std::span<const std::byte> newFile,
                   SquareDiff& diff, const BlockVisitor& visit) {
  BlockStream oldStream(oldFile), newStream(newFile);
  StreamBlock oldBlock, newBlock;
  BlockCounts& counts = diff.blocks;
  for (int k = 0; k < kBlockCount; ++k) {
    // Both streams advance on every pass, even when one has ended, so block k stays paired with
    // block k and the longer file's remaining blocks count as missing from the other.
    const bool hasOld = oldStream.Next(oldBlock), hasNew = newStream.Next(newBlock);
    if (!hasOld && !hasNew) break;
    const std::uint8_t change =
        ChangeOf(hasOld ? &oldBlock : nullptr, hasNew ? &newBlock : nullptr);
    if (change == 0) continue;
    ++counts.changed;
    // One count per bit: a change of 6 adds one each to changed, height and water.
    counts.kind += (change & kKindChanged) ? 1 : 0;
    counts.height += (change & kHeightChanged) ? 1 : 0;
    counts.water += (change & kWaterChanged) ? 1 : 0;
    counts.bytes += (change & kBytesChanged) ? 1 : 0;
    counts.missingOld += (change & kMissingOld) ? 1 : 0;
    counts.missingNew += (change & kMissingNew) ? 1 : 0;
    if (change & kHeightChanged) {
      // From 100 to 60 the rise is -40: drop becomes at least 40 and diff.rise stays as it was.
      const int rise = newBlock.height - oldBlock.height;
      diff.rise = std::max(diff.rise, rise);
      diff.drop = std::max(diff.drop, -rise);
    }
    // With 256 blocks a side, k = 700 is i = 2, j = 188.
    const int i = k / kBlocksPerSide, j = k % kBlocksPerSide;
    // Starts at the first changed block; a default box would wrongly take in block (0, 0).
    if (!diff.box) diff.box = BlockBox{i, j, i, j};
    BlockBox& box = *diff.box;
    box = {std::min(box.i0, i), std::min(box.j0, j), std::max(box.i1, i), std::max(box.j1, j)};
    if (visit) {
      visit({k, change, hasOld ? std::optional(oldBlock) : std::nullopt,
             hasNew ? std::optional(newBlock) : std::nullopt});
    }
  }
}

}  // namespace

std::string_view SquareChangeName(SquareChange change) {
  switch (change) {
    case SquareChange::Same:
      return "same";
    case SquareChange::Changed:
      return "changed";
    case SquareChange::Added:
      return "added";
    case SquareChange::Removed:
      return "removed";
    case SquareChange::Unreadable:
      return "unreadable";
  }
  // Reached only by a value outside the enumeration.
  return {};
}

CatalogueEntry HeaderEntry(const std::string& path, GeodataState& state) {
  FileChunkSource file(path);
  if (!file.OpenError().empty()) return EntryOfRead(path, {file.OpenError(), {}}, state, {});
  HeaderOnly source(file);
  QuietReaderEvents events;
  FileRead read{{}, ReadGeodata(source, path, state, events)};
  // An error met while reading the header gets the same kind of text as a failure to open, so both
  // reach EntryOfRead alike.
  if (read.summary.readError != 0)
    read.error = CannotOpenText(path, std::strerror(read.summary.readError));
  return EntryOfRead(path, read, state, {});
}

std::vector<SquarePair> PairSquares(std::span<CatalogueEntry> oldEntries,
                                    std::span<CatalogueEntry> newEntries) {
  // The map's key order, x then y, is the order of the pairs returned.
  std::map<std::pair<int, int>, SquarePair> squares;
  const auto add = [&](const CatalogueEntry& entry,
                       std::optional<CatalogueEntry> SquarePair::*side) {
    if (!Drawn(entry)) return;
    SquarePair& pair = squares[{entry.region->x, entry.region->y}];
    pair.region = entry.region;
    pair.*side = entry;
  };
  for (const CatalogueEntry& entry : oldEntries)
    add(entry, &SquarePair::oldFile);
  for (const CatalogueEntry& entry : newEntries)
    add(entry, &SquarePair::newFile);
  std::vector<SquarePair> pairs;
  for (auto& [square, pair] : squares)
    pairs.push_back(std::move(pair));
  return pairs;
}

std::string FileBytes::Read(const std::string& path) {
  // Reset before opening, so that View is empty after a failed open rather than showing the
  // previous file.
  size_ = 0;
  FileChunkSource source(path);
  if (!source.OpenError().empty()) return source.OpenError();
  // Room for a byte more than the file holds, so that the read that finds its end needs no new
  // buffer; in steps of 4 MB, so that the files of a world, most of 2 to 4 MB, keep one buffer
  // (a new one is mapped, faulted in page by page, and the old one unmapped).
  constexpr std::size_t kStep = std::size_t{4} << 20;
  std::size_t wanted = static_cast<std::size_t>(source.ExpectedSize()) + 1;
  for (;;) {
    if (capacity_ < wanted) {
      // Rounds up to whole steps: a file of 3 MB gets 4 MB, and one of exactly 4 MB, needing a
      // byte more, gets 8 MB.
      const std::size_t capacity = (wanted + kStep - 1) / kStep * kStep;
      auto larger = std::make_unique_for_overwrite<std::byte[]>(capacity);
      // Carries over what has been read so far when the buffer grows midway; for a new file size_
      // is still 0 and nothing is copied.
      std::copy_n(data_.get(), size_, larger.get());
      data_ = std::move(larger);
      capacity_ = capacity;
    }
    const std::int64_t n = source.Read({data_.get() + size_, capacity_ - size_});
    if (n < 0) return CannotOpenText(path, std::strerror(static_cast<int>(-n)));
    if (n == 0) return {};
    size_ += static_cast<std::size_t>(n);
    // A full buffer cannot show whether the file has ended, so one byte more is asked for, which
    // adds a whole step on the next pass.
    if (size_ == capacity_) wanted = capacity_ + 1;  // the file grew while read
  }
}

SquareDiff DiffSquare(const SquarePair& pair, DiffWorkspace& workspace, const BlockVisitor& visit) {
  SquareDiff diff;
  diff.region = pair.region;
  if (pair.oldFile) diff.oldPath = pair.oldFile->path;
  if (pair.newFile) diff.newPath = pair.newFile->path;
  if (!pair.oldFile || !pair.newFile) {
    diff.change = pair.oldFile ? SquareChange::Removed : SquareChange::Added;
    return diff;
  }
  // False may also mean that a file could not be opened or read; the whole reads below then find
  // the error and turn it into a status.
  const bool equalBytes = SameBytes(*diff.oldPath, *diff.newPath, workspace);
  if (equalBytes && NamedOtherwise(*pair.oldFile) == NamedOtherwise(*pair.newFile)) return diff;

  const std::string oldError = workspace.oldBytes.Read(*diff.oldPath);
  const std::string newError = workspace.newBytes.Read(*diff.newPath);
  diff.oldStatus = StatusOf(*diff.oldPath, oldError, workspace.oldBytes, workspace.grid);
  diff.newStatus = StatusOf(*diff.newPath, newError, workspace.newBytes, workspace.grid);
  // Files of equal bytes pass by even when neither is readable: they get here because only one is
  // misnamed, and the statuses below decide.
  if (!equalBytes && (!Readable(*diff.oldStatus) || !Readable(*diff.newStatus))) {
    diff.change = SquareChange::Unreadable;
    return diff;
  }
  // Equal bytes hold equal blocks, so the walk is skipped and the counts stay 0.
  if (!equalBytes) CompareBlocks(workspace.oldBytes.View(), workspace.newBytes.View(), diff, visit);
  if (diff.blocks.changed > 0 || diff.oldStatus != diff.newStatus) {
    diff.change = SquareChange::Changed;
  } else {
    // Cleared so that a square found the same after parsing looks like one found the same by its
    // bytes, with no statuses.
    diff.oldStatus.reset();
    diff.newStatus.reset();
  }
  return diff;
}
