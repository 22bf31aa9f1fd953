#pragma once
// Reads a geodata file into the block grid and region values, reporting to the window what it
// must show, in the order the window must show it. Files are read in chunks of at most 1 MB, so
// memory stays bounded whatever the file holds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "geodata/geodata_state.h"

// A message the reader raises. Its text is made only by whoever shows it: a file of unknown ids
// raises one message every two bytes.
struct ReaderMessage {
  enum class Kind : std::uint8_t { WrongSignature, UnknownId, OverlongLayerCount };
  Kind kind = Kind::WrongSignature;
  std::uint16_t typeWord = 0;       // UnknownId: the type word
  std::uint64_t positionAfter = 0;  // UnknownId: the file offset just after the type word
};

// "Uncorrect file signature ...", "Unknown id ... 0201 adr:00000014", "Unknown lenght ...".
std::string MessageText(const ReaderMessage& message);

// What the window does while a file is read, in the order the reader calls it.
class ReaderEvents {
 public:
  virtual ~ReaderEvents() = default;
  virtual void SetFileNameCaption(const std::string& caption) = 0;  // lblFileName
  virtual void SetCoordsCaption(const std::string& caption) = 0;    // lblCoords
  // A message box; closesWindow is set for the messages after which the main window closes.
  // Returns false once no later message of this read will be shown: those are only counted.
  virtual bool ShowMessage(const ReaderMessage& message, bool closesWindow) = 0;
};

struct ReadSummary {
  bool signatureOk = false;
  int storedBlocks = 0;  // blocks 0 .. storedBlocks-1 of the grid were written by this file
  int flatBlocks = 0;
  int complexBlocks = 0;
  int multilayerBlocks = 0;
  std::uint64_t messages = 0;  // messages raised in all, shown or only counted
  bool closesWindow = false;   // a message that closes the main window was raised
  int readError = 0;           // errno of a read that failed; the reading ended there
  // The file ended inside the last block stored: its 128 bytes or a cell were cut short.
  bool lastBlockCut = false;
  // Bytes the file holds after its 65536th block, by the size it had when opened; they are not
  // read.
  std::uint64_t bytesAfterBlocks = 0;
};

// Where the reader's bytes come from.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Reads at most buffer.size() bytes into buffer: how many, 0 at the end, or -errno.
  virtual std::int64_t Read(std::span<std::byte> buffer) = 0;
  // The bytes the source expects to hand out in all, if it knows; a small file then gets a
  // small buffer. The reading does not rely on it.
  virtual std::uint64_t ExpectedSize() const { return UINT64_MAX; }
};

// Bytes held in memory, handed out at most maxChunk at a time.
class SpanChunkSource final : public ChunkSource {
 public:
  explicit SpanChunkSource(std::span<const std::byte> bytes, std::size_t maxChunk = SIZE_MAX)
      : rest_(bytes), maxChunk_(maxChunk) {}
  std::int64_t Read(std::span<std::byte> buffer) override;
  std::uint64_t ExpectedSize() const override { return rest_.size(); }

 private:
  std::span<const std::byte> rest_;
  std::size_t maxChunk_;
};

// A regular file opened for reading, one read() per Read. Anything else (a FIFO, a device, a
// socket, a directory) is refused without blocking.
class FileChunkSource final : public ChunkSource {
 public:
  explicit FileChunkSource(const std::string& path);
  ~FileChunkSource() override;
  FileChunkSource(const FileChunkSource&) = delete;
  FileChunkSource& operator=(const FileChunkSource&) = delete;

  // Empty when open; otherwise the text of the box: Cannot open file "FULL PATH". DESCRIPTION.
  const std::string& OpenError() const { return openError_; }
  std::int64_t Read(std::span<std::byte> buffer) override;
  std::uint64_t ExpectedSize() const override { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;  // as the file was opened
  std::string openError_;
};

// For benchmarks that need slow files: called on the reading thread after every read() of a
// FileChunkSource with the bytes it gave. None unless set.
void SetFileReadHook(void (*hook)(std::size_t bytes));

// Cannot open file "FULL PATH". DESCRIPTION. — the box shown when path cannot be read.
std::string CannotOpenText(const std::string& path, std::string_view description);

// Reads the header, then the block stream, chunk by chunk. On a wrong signature only the message
// is raised and `state` is left untouched; otherwise captions, region values and blocks follow
// the stream. fileName may carry a directory; the caption is its last component. Reading stops
// after the 65536th block. A flat block cut short by the end is not stored, nor is a lone last
// byte; a complex or multilayer block is stored as soon as its type word is read, and a skip past
// the end then ends the reading. Height and water level are 0 until the first flat block.
ReadSummary ReadGeodata(ChunkSource& source, std::string_view fileName, GeodataState& state,
                        ReaderEvents& events);
ReadSummary ReadGeodata(std::span<const std::byte> bytes, std::string_view fileName,
                        GeodataState& state, ReaderEvents& events);

// Opening a file as the Open command does. With error set and summary.signatureOk false, nothing
// was read and no event was raised. With both set, a read failed part-way: the blocks before it
// are stored and the caller shows error after building the terrain.
struct FileRead {
  std::string error;  // Cannot open file "FULL PATH". DESCRIPTION.
  ReadSummary summary;
};
FileRead ReadGeodataFile(const std::string& path, GeodataState& state, ReaderEvents& events);
