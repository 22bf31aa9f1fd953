#include "geodata/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "geodata/number_text.h"

namespace {

constexpr std::uint32_t kSignature = 0x00100080;
constexpr std::size_t kSignatureEnd = 6;  // region bytes and signature; the rest is ignored
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::size_t kSmallestChunk = 4096;  // well above the longest block that is carried
constexpr std::uint16_t kFlatType = 0x0000;
constexpr std::uint16_t kComplexType = 0x0040;

std::atomic<void (*)(std::size_t)> fileReadHook{nullptr};
constexpr std::uint16_t kMultilayerFirst = 0x0041;
constexpr std::uint16_t kMultilayerLast = 0x01FF;
constexpr std::size_t kFlatSize = 6;
constexpr std::size_t kComplexSize = 130;
constexpr std::uint16_t kMaxLayerCount = 63;     // 64 (0x0040) and above end a multilayer block
constexpr std::uint16_t kNormalLayerCount = 10;  // counts above this are reported

// Little-endian reads from the file's bytes; callers have checked the bounds.
std::uint16_t Word(const std::byte* p) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) |
                                    std::to_integer<unsigned>(p[1]) << 8);
}
std::uint32_t DoubleWord(const std::byte* p) {
  return Word(p) | static_cast<std::uint32_t>(Word(p + 2)) << 16;
}

// Written without branches, so that a loop over words vectorises.
bool IsBlockType(std::uint16_t word) {
  return (word == kFlatType) |
         (static_cast<std::uint16_t>(word - kComplexType) <= kMultilayerLast - kComplexType);
}

// How many of the `words` words at p are unknown type words, counted from the first. Whole runs of
// 32 are tested without a branch per word, so a file of unknown ids reads at memory speed.
std::size_t CountUnknownIds(const std::byte* p, std::size_t words) {
  constexpr std::size_t kRun = 32;
  std::size_t n = 0;
  for (; words - n >= kRun; n += kRun) {
    unsigned known = 0;
    for (std::size_t i = 0; i < kRun; ++i)
      known |= IsBlockType(Word(p + 2 * (n + i))) ? 1u : 0u;
    if (known != 0) break;
  }
  while (n < words && !IsBlockType(Word(p + 2 * n)))
    ++n;
  return n;
}

// Where the block loop stands between two chunks.
struct BlockCursor {
  int stored = 0;
  int counts[3] = {0, 0, 0};  // flat, complex, multilayer
  // Carried from the last flat block into complex and multilayer blocks; 0 before the first.
  float height = 0;
  float waterLevel = 0;
  float minHeight = 0;
  // The corner of the next block: x summed column by column (every sum of 128 is exact in a
  // float), y from yIndex, so no float is carried from one block to the next.
  float x = 0;
  int yIndex = 0;
  bool inCells = false;  // inside a multilayer block's cells
  bool done = false;     // the end of the file, or the 65536th block, was reached
  bool cut = false;      // the file ended inside the last block stored
};

// The block loop over one chunk at a time. A block or cell that the chunk cuts short is left
// unconsumed, to be parsed again with the next chunk in front of it; only at the end of the file
// do the rules for blocks cut short apply.
class BlockStreamParser {
 public:
  BlockStreamParser(GeodataState& state, ReaderEvents& events, ReadSummary& summary)
      : state_(state), events_(events), summary_(summary) {
    cursor_.x = state.OriginX;
    cursor_.minHeight = state.MinHeight;
  }

  bool Done() const { return cursor_.done; }

  // Parses data, which starts at file offset `offset`; returns how many bytes it consumed.
  std::size_t Parse(const std::byte* data, std::size_t size, std::uint64_t offset, bool atEnd) {
    BlockCursor c = cursor_;  // a local copy stays in registers across the grid stores
    TBlockRecord* const grid = state_.BlockGrid.data();
    const float originY = state_.OriginY;
    const auto CornerY = [originY](int yIndex) {  // exact: whole numbers below 2^24
      return originY + static_cast<float>(kBlockSize * yIndex);
    };
    const auto store = [&](std::uint16_t type, int kind) {
      grid[c.stored] = {c.x, CornerY(c.yIndex), c.height, c.waterLevel, type};
      c.minHeight = std::min(c.minHeight, c.height);
      ++c.stored;
      ++c.counts[kind];
      if (++c.yIndex == kBlocksPerSide) {
        c.yIndex = 0;
        c.x += kBlockSize;
      }
    };

    std::size_t pos = 0;
    while (!c.done) {
      if (c.inCells) {
        if (size - pos < 2) {  // the file ends after whole cells, or with a lone byte
          c.done = atEnd;
          break;
        }
        const std::uint16_t count = Word(data + pos);
        if (count == 0 || count > kMaxLayerCount) {  // the next block's type word
          c.inCells = false;
          c.done = c.stored == kBlockCount;
          continue;
        }
        const std::size_t cellSize = 2 + 2 * std::size_t{count};
        if (size - pos < cellSize && !atEnd) break;
        if (count > kNormalLayerCount && size - pos > 2)
          Report({ReaderMessage::Kind::OverlongLayerCount}, true);
        if (size - pos < cellSize) {
          c.done = c.cut = true;
          break;
        }
        pos += cellSize;
        continue;
      }

      if (size - pos < 2) {  // nothing left, or a lone last byte
        c.done = atEnd;
        break;
      }
      const std::uint16_t type = Word(data + pos);
      if (type == kFlatType) {
        if (size - pos < kFlatSize) {
          c.done = atEnd;
          break;
        }
        // A run of flat blocks, most of a file, in a loop of its own with its state in locals.
        // Heights are whole numbers, so their minimum is taken on integers (a float minimum
        // went through memory on every block).
        int stored = c.stored, yIndex = c.yIndex;
        float x = c.x;
        int height = 0, waterLevel = 0, minHeight = static_cast<int>(c.minHeight);
        const int first = stored;
        do {
          height = static_cast<std::int16_t>(Word(data + pos + 2));
          waterLevel = static_cast<std::int16_t>(Word(data + pos + 4));
          grid[stored] = {x, CornerY(yIndex), static_cast<float>(height),
                          static_cast<float>(waterLevel), kFlatType};
          minHeight = std::min(minHeight, height);
          ++stored;
          if (++yIndex == kBlocksPerSide) {
            yIndex = 0;
            x += kBlockSize;
          }
          pos += kFlatSize;
        } while (size - pos >= kFlatSize && Word(data + pos) == kFlatType && stored < kBlockCount);
        c.counts[0] += stored - first;
        c.stored = stored;
        c.yIndex = yIndex;
        c.x = x;
        c.height = static_cast<float>(height);
        c.waterLevel = static_cast<float>(waterLevel);
        c.minHeight = static_cast<float>(minHeight);
      } else if (type == kComplexType) {
        if (size - pos < kComplexSize && !atEnd) break;
        store(type, 1);
        if (size - pos < kComplexSize) {
          c.done = c.cut = true;
          break;
        }
        pos += kComplexSize;
      } else if (type >= kMultilayerFirst && type <= kMultilayerLast) {
        store(type, 2);
        pos += 2;
        c.inCells = true;
        continue;  // the 65536th block ends with its cells
      } else {
        pos += 2;
        Report({ReaderMessage::Kind::UnknownId, type, offset + pos}, true);
        if (!showMessages_) {  // the ones that follow are only counted
          const std::size_t unknown = CountUnknownIds(data + pos, (size - pos) / 2);
          summary_.messages += unknown;
          pos += 2 * unknown;
        }
      }
      c.done = c.stored == kBlockCount;
    }
    cursor_ = c;
    if (c.done) end_ = offset + pos;
    return pos;
  }

  // The file offset where the block stream ended.
  std::uint64_t End() const { return end_; }

  void Finish() {
    state_.MinHeight = cursor_.minHeight;
    summary_.storedBlocks = cursor_.stored;
    summary_.flatBlocks = cursor_.counts[0];
    summary_.complexBlocks = cursor_.counts[1];
    summary_.multilayerBlocks = cursor_.counts[2];
    summary_.lastBlockCut = cursor_.cut;
  }

 private:
  void Report(const ReaderMessage& message, bool closesWindow) {
    ++summary_.messages;
    summary_.closesWindow |= closesWindow;
    if (showMessages_) showMessages_ = events_.ShowMessage(message, closesWindow);
  }

  GeodataState& state_;
  ReaderEvents& events_;
  ReadSummary& summary_;
  BlockCursor cursor_;
  std::uint64_t end_ = 0;
  bool showMessages_ = true;
};

// One chunk buffer: the unparsed tail of the last chunk, then the next read behind it.
// Each thread keeps the buffer of its last read for the next: where large blocks get pages of
// their own, a fresh one would be mapped and faulted in for every file (a third of a world's
// loading time). A read within a read (from a message box's event loop) takes a buffer of its
// own.
struct KeptBuffer {
  std::unique_ptr<std::byte[]> bytes;
  std::size_t capacity = 0;
};
thread_local KeptBuffer keptBuffer;

KeptBuffer TakeBuffer(std::size_t size) {
  KeptBuffer taken = std::exchange(keptBuffer, {});
  if (taken.capacity < size) taken = {std::make_unique_for_overwrite<std::byte[]>(size), size};
  return taken;
}

class ChunkBuffer {
 public:
  ChunkBuffer(ChunkSource& source, ReadSummary& summary)
      : source_(source),
        summary_(summary),
        capacity_(static_cast<std::size_t>(
            std::clamp<std::uint64_t>(source.ExpectedSize(), kSmallestChunk, kChunkSize))),
        buffer_(TakeBuffer(capacity_)) {}
  ~ChunkBuffer() { keptBuffer = std::move(buffer_); }
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;

  const std::byte* data() const { return buffer_.bytes.get(); }
  std::size_t size() const { return size_; }
  bool AtEnd() const { return atEnd_; }

  // One more read behind what is held; false at the end of the file or on a failed read, which
  // ends the reading as the end of the file would.
  bool Fill() {
    const std::int64_t n = source_.Read({buffer_.bytes.get() + size_, capacity_ - size_});
    if (n > 0) {
      size_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0) summary_.readError = static_cast<int>(-n);
    atEnd_ = true;
    return false;
  }
  // Drops the first `count` bytes, keeping the rest at the front.
  void Consume(std::size_t count) {
    size_ -= count;
    std::memmove(buffer_.bytes.get(), buffer_.bytes.get() + count, size_);
  }

 private:
  ChunkSource& source_;
  ReadSummary& summary_;
  std::size_t capacity_;  // at most 1 MB, less for a smaller file
  KeptBuffer buffer_;
  std::size_t size_ = 0;
  bool atEnd_ = false;
};

}  // namespace

std::string MessageText(const ReaderMessage& message) {
  switch (message.kind) {
    case ReaderMessage::Kind::WrongSignature:
      return "Uncorrect file signature ...";
    case ReaderMessage::Kind::OverlongLayerCount:
      return "Unknown lenght ...";
    case ReaderMessage::Kind::UnknownId:
      break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Unknown id ... %04X adr:%08llX",
                static_cast<unsigned>(message.typeWord),
                static_cast<unsigned long long>(message.positionAfter));
  return text;
}

ReadSummary ReadGeodata(ChunkSource& source, std::string_view fileName, GeodataState& state,
                        ReaderEvents& events) {
  ReadSummary summary;
  const std::uint64_t fileSize = source.ExpectedSize();
  ChunkBuffer buffer(source, summary);
  while (buffer.size() < kHeaderSize && buffer.Fill()) {
  }
  if (summary.readError != 0) return summary;
  if (buffer.size() < kSignatureEnd || DoubleWord(buffer.data() + 2) != kSignature) {
    summary.messages = 1;
    events.ShowMessage({ReaderMessage::Kind::WrongSignature}, false);
    return summary;
  }
  summary.signatureOk = true;
  events.SetFileNameCaption(std::filesystem::path(fileName).filename().string());

  const int regionX = std::to_integer<int>(buffer.data()[0]);
  const int regionY = std::to_integer<int>(buffer.data()[1]);
  const std::int32_t originX = (regionX - 20) * 32768;
  const std::int32_t originY = (regionY - 18) * 32768;
  state.OriginX = static_cast<float>(originX);
  state.OriginY = static_cast<float>(originY);
  state.CenterX = state.OriginX + 16384.0f;
  state.CenterY = state.OriginY + 16384.0f;
  state.MinHeight = 0.0f;
  events.SetCoordsCaption("X=" + GeneralNumberText(state.OriginX, '.') +
                          "; Y=" + GeneralNumberText(state.OriginY, '.'));

  BlockStreamParser parser(state, events, summary);
  std::uint64_t offset = std::min(buffer.size(), kHeaderSize);
  buffer.Consume(offset);
  for (;;) {
    const std::size_t used = parser.Parse(buffer.data(), buffer.size(), offset, buffer.AtEnd());
    if (parser.Done() || buffer.AtEnd()) break;
    buffer.Consume(used);
    offset += used;
    buffer.Fill();
  }
  parser.Finish();
  if (summary.storedBlocks == kBlockCount && !summary.lastBlockCut && fileSize != UINT64_MAX &&
      fileSize > parser.End()) {
    summary.bytesAfterBlocks = fileSize - parser.End();
  }
  return summary;
}

ReadSummary ReadGeodata(std::span<const std::byte> bytes, std::string_view fileName,
                        GeodataState& state, ReaderEvents& events) {
  SpanChunkSource source(bytes);
  return ReadGeodata(source, fileName, state, events);
}

std::int64_t SpanChunkSource::Read(std::span<std::byte> buffer) {
  const std::size_t n = std::min({buffer.size(), rest_.size(), maxChunk_});
  std::copy_n(rest_.begin(), n, buffer.begin());
  rest_ = rest_.subspan(n);
  return static_cast<std::int64_t>(n);
}

std::string CannotOpenText(const std::string& path, std::string_view description) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  return "Cannot open file \"" + full.lexically_normal().string() + "\". " +
         std::string(description) + ".";
}

FileChunkSource::FileChunkSource(const std::string& path) {
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0) {
    const int error = errno;
    // A socket refuses to open (ENXIO); say what it is rather than what open saw.
    const bool special =
        ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    openError_ = CannotOpenText(path, special ? "Not a regular file" : std::strerror(error));
    return;
  }
  if (::fstat(fd_, &info) != 0) {
    openError_ = CannotOpenText(path, std::strerror(errno));
  } else if (S_ISREG(info.st_mode)) {
    size_ = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISDIR(info.st_mode)) {
    openError_ = CannotOpenText(path, std::strerror(EISDIR));
  } else {
    openError_ = CannotOpenText(path, "Not a regular file");
  }
  if (!openError_.empty()) {
    ::close(fd_);
    fd_ = -1;
  }
}

FileChunkSource::~FileChunkSource() {
  if (fd_ >= 0) ::close(fd_);
}

void SetFileReadHook(void (*hook)(std::size_t bytes)) {
  fileReadHook = hook;
}

std::int64_t FileChunkSource::Read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) {
      if (const auto hook = fileReadHook.load()) hook(static_cast<std::size_t>(n));
      return n;
    }
    if (errno != EINTR) return -errno;
  }
}

FileRead ReadGeodataFile(const std::string& path, GeodataState& state, ReaderEvents& events) {
  FileChunkSource source(path);
  if (!source.OpenError().empty()) return {source.OpenError(), {}};
  FileRead file{{}, ReadGeodata(source, path, state, events)};
  if (file.summary.readError != 0)
    file.error = CannotOpenText(path, std::strerror(file.summary.readError));
  return file;
}
