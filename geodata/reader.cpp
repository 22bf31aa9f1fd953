#include "geodata/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "geodata/number_text.h"

namespace {

constexpr std::uint32_t kSignature = 0x00100080;
constexpr std::size_t kSignatureEnd = 6;  // region bytes and signature; the rest is ignored
constexpr std::size_t kHeaderSize = 18;
constexpr std::uint16_t kFlatType = 0x0000;
constexpr std::uint16_t kComplexType = 0x0040;
constexpr std::uint16_t kMultilayerFirst = 0x0041;
constexpr std::uint16_t kMultilayerLast = 0x01FF;
constexpr std::size_t kComplexBodySize = 128;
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

std::string UnknownIdText(std::uint16_t type, std::uint64_t positionAfter) {
  char text[64];
  std::snprintf(text, sizeof text, "Unknown id ... %04X adr:%08llX", static_cast<unsigned>(type),
                static_cast<unsigned long long>(positionAfter));
  return text;
}

// Walks the block stream, storing each block once all of its bytes are in the file. The hot
// values live in locals and reach the state and the summary once, at the end.
class BlockStreamReader {
 public:
  BlockStreamReader(std::span<const std::byte> bytes, GeodataState& state, ReaderEvents& events,
                    ReadSummary& summary)
      : bytes_(bytes), state_(state), events_(events), summary_(summary) {}

  void Run() {
    const std::size_t size = bytes_.size();
    const std::byte* const data = bytes_.data();
    TBlockRecord* const grid = state_.BlockGrid.data();
    const float originX = state_.OriginX;
    const float originY = state_.OriginY;
    float minHeight = state_.MinHeight;
    int stored = 0;
    int counts[3] = {0, 0, 0};  // flat, complex, multilayer
    // Carried from the last flat block into complex and multilayer blocks; 0 before the first.
    float height = 0;
    float waterLevel = 0;

    // The running corner of the next block; every sum of 128 is exact in a float.
    float x = originX;
    float y = originY;
    int yIndex = 0;
    const auto store = [&](std::uint16_t type, int kind) {
      grid[stored] = {x, y, height, waterLevel, type};
      if (height < minHeight) minHeight = height;
      ++stored;
      ++counts[kind];
      y += kBlockSize;
      if (++yIndex == kBlocksPerSide) {
        yIndex = 0;
        y = originY;
        x += kBlockSize;
      }
    };

    std::size_t pos = kHeaderSize;
    while (pos < size && stored < kBlockCount) {
      if (size - pos < 2) break;  // a lone last byte
      const std::uint16_t type = Word(data + pos);
      pos += 2;
      if (type == kFlatType) {
        if (size - pos < 4) break;
        height = static_cast<std::int16_t>(Word(data + pos));
        waterLevel = static_cast<std::int16_t>(Word(data + pos + 2));
        pos += 4;
        store(type, 0);
      } else if (type == kComplexType) {
        if (size - pos < kComplexBodySize) break;
        pos += kComplexBodySize;
        store(type, 1);
      } else if (type >= kMultilayerFirst && type <= kMultilayerLast) {
        if (!SkipCells(pos)) break;
        store(type, 2);
      } else {
        Report(UnknownIdText(type, pos), true);
      }
    }

    state_.MinHeight = minHeight;
    summary_.storedBlocks = stored;
    summary_.flatBlocks = counts[0];
    summary_.complexBlocks = counts[1];
    summary_.multilayerBlocks = counts[2];
  }

 private:
  // Moves pos past a multilayer block's cells, to the word that ends them or to the end of the
  // file. False when the file ends inside a cell.
  bool SkipCells(std::size_t& pos) {
    const std::size_t size = bytes_.size();
    for (;;) {
      // The file ends after whole cells; a lone byte left over is the next block, cut short.
      if (size - pos < 2) return true;
      const std::uint16_t count = Word(&bytes_[pos]);
      if (count == 0 || count > kMaxLayerCount) return true;  // the next block's type word
      pos += 2;
      if (count > kNormalLayerCount && pos < size) Report("Unknown lenght ...", true);
      const std::size_t cellSize = 2 * std::size_t{count};
      if (size - pos < cellSize) return false;
      pos += cellSize;
    }
  }

  void Report(const std::string& text, bool closesWindow) {
    ++summary_.messages;
    summary_.closesWindow |= closesWindow;
    events_.ShowMessage(text, closesWindow);
  }

  std::span<const std::byte> bytes_;
  GeodataState& state_;
  ReaderEvents& events_;
  ReadSummary& summary_;
};

}  // namespace

ReadSummary ReadGeodata(std::span<const std::byte> bytes, std::string_view fileName,
                        GeodataState& state, ReaderEvents& events) {
  ReadSummary summary;
  if (bytes.size() < kSignatureEnd || DoubleWord(&bytes[2]) != kSignature) {
    summary.messages = 1;
    events.ShowMessage("Uncorrect file signature ...", false);
    return summary;
  }
  summary.signatureOk = true;
  events.SetFileNameCaption(std::filesystem::path(fileName).filename().string());

  const int regionX = std::to_integer<int>(bytes[0]);
  const int regionY = std::to_integer<int>(bytes[1]);
  const std::int32_t originX = (regionX - 20) * 32768;
  const std::int32_t originY = (regionY - 18) * 32768;
  state.OriginX = static_cast<float>(originX);
  state.OriginY = static_cast<float>(originY);
  state.CenterX = state.OriginX + 16384.0f;
  state.CenterY = state.OriginY + 16384.0f;
  state.MinHeight = 0.0f;
  events.SetCoordsCaption("X=" + GeneralNumberText(state.OriginX, '.') +
                          "; Y=" + GeneralNumberText(state.OriginY, '.'));

  BlockStreamReader(bytes, state, events, summary).Run();
  return summary;
}

FileRead ReadGeodataFile(const std::string& path, GeodataState& state, ReaderEvents& events) {
  FileBytes file = LoadFileBytes(path);
  if (!file.error.empty()) return {std::move(file.error), {}};
  return {{}, ReadGeodata(file.bytes, path, state, events)};
}

FileBytes LoadFileBytes(const std::string& path) {
  FileBytes result;
  const auto fail = [&](int error) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    result.bytes.clear();
    result.error = "Cannot open file \"" + full.lexically_normal().string() + "\". " +
                   std::strerror(error) + ".";
    return result;
  };

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  const auto closeAndFail = [&] {
    const int error = errno;
    ::close(fd);
    return fail(error);
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return closeAndFail();
  // One read of the size stat reports (reads above 2 GB come back in parts), then a read to the
  // end for files that grew or whose size stat does not know (pipes, /proc).
  std::vector<std::byte>& buffer = result.bytes;
  buffer.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return closeAndFail();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  buffer.resize(done);
  std::byte chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return closeAndFail();
    if (n == 0) break;
    buffer.insert(buffer.end(), chunk, chunk + n);
  }
  ::close(fd);
  return result;
}
