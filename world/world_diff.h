#pragma once
// Two versions of a world compared square by square: each square is the same, changed, added,
// removed or could not be compared, and for a changed square the pass counts which blocks
// changed and how, and can name every changed block. Files are paired as the catalogue places
// them, so a file renamed keeps its square. Window-free: a square is compared on whichever
// thread calls DiffSquare, with that thread's own workspace.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geodata/block_stream.h"
#include "geodata/geodata_state.h"
#include "world/catalogue.h"

enum class SquareChange : std::uint8_t { Same, Changed, Added, Removed, Unreadable };
// "same", "changed", "added", "removed", "unreadable".
std::string_view SquareChangeName(SquareChange change);

// What changed in one block, as bits. A flat block is compared by its height and water level,
// a complex or multilayer block by its type word and bytes: its height and water level are
// those of the flat block before it, so they follow that block's edits rather than its own.
enum BlockChange : std::uint8_t {
  kKindChanged = 1,    // the type word
  kHeightChanged = 2,  // flat on both sides
  kWaterChanged = 4,   // flat on both sides
  kBytesChanged = 8,   // complex or multilayer of one type word on both sides, other bytes
  kMissingOld = 16,    // only the new file holds the block
  kMissingNew = 32,    // only the old file holds it
};

// One changed block, with what each side holds there.
struct BlockDiff {
  int index = 0;  // xIndex * 256 + yIndex
  std::uint8_t change = 0;
  std::optional<StreamBlock> oldBlock;
  std::optional<StreamBlock> newBlock;
};

struct BlockCounts {
  int changed = 0;  // blocks with any change; a block may count under several of those below
  int kind = 0;
  int height = 0;
  int water = 0;
  int bytes = 0;  // only their bytes
  int missingOld = 0;
  int missingNew = 0;
};

// Block indices, both ends included.
struct BlockBox {
  int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  friend bool operator==(const BlockBox&, const BlockBox&) = default;
};

// The files drawn at one square on either side.
struct SquarePair {
  std::optional<RegionNumbers> region;  // none only for two files of which neither is placed
  std::optional<CatalogueEntry> oldFile;
  std::optional<CatalogueEntry> newFile;
};

struct SquareDiff {
  std::optional<RegionNumbers> region;
  SquareChange change = SquareChange::Same;
  std::optional<std::string> oldPath;
  std::optional<std::string> newPath;
  // Known where the files were compared: for changed and unreadable squares.
  std::optional<FileStatus> oldStatus;
  std::optional<FileStatus> newStatus;
  BlockCounts blocks;
  int rise = 0;                 // the largest rise of a flat block's height, 0 for none
  int drop = 0;                 // the largest drop, as a positive number
  std::optional<BlockBox> box;  // holds every changed block
};

// The entry of a file as its header alone tells: where it sits, and whether it is broken (a
// wrong signature, or it cannot be opened). Enough to place it: the blocks are not read.
CatalogueEntry HeaderEntry(const std::string& path, GeodataState& state);

// Places each side's entries as the catalogue does and pairs the files drawn at each square,
// ordered by square (x, then y). Files not drawn are left out: PlaceEntries names them.
std::vector<SquarePair> PairSquares(std::span<CatalogueEntry> oldEntries,
                                    std::span<CatalogueEntry> newEntries);

// A file's bytes, read whole into a buffer that is kept for the next file.
class FileBytes {
 public:
  // Empty, or why the file could not be read (the reader's "Cannot open file ..." text).
  std::string Read(const std::string& path);
  std::span<const std::byte> View() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::byte[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// What one thread needs to compare squares: a window of each file, in which most files are
// found equal; both files' bytes, and a block grid that each file is read into for its status,
// where they are not.
struct DiffWorkspace {
  static constexpr std::size_t kWindow = std::size_t{128} << 10;
  std::unique_ptr<std::byte[]> oldWindow = std::make_unique_for_overwrite<std::byte[]>(kWindow);
  std::unique_ptr<std::byte[]> newWindow = std::make_unique_for_overwrite<std::byte[]>(kWindow);
  FileBytes oldBytes;
  FileBytes newBytes;
  // Made when first needed: a thread that finds only equal files never touches it.
  std::unique_ptr<GeodataState> grid;
};

// Called for every changed block of a changed square, in block order.
using BlockVisitor = std::function<void(const BlockDiff&)>;

// Compares the two files of a square. Files of equal bytes are the same without being parsed,
// unless only one of them is misnamed: then their statuses differ. A square whose blocks are all
// equal but whose files' statuses differ is changed, with no block counted.
SquareDiff DiffSquare(const SquarePair& pair, DiffWorkspace& workspace,
                      const BlockVisitor& visit = {});
