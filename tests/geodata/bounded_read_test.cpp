// Reading stays bounded in memory and system calls whatever the file is: huge, sparse, endless,
// or not a file at all. The tool runs as a child under an address-space limit, so a reader that
// held a whole file would fail here instead of eating the machine's memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "geodata/reader.h"
#include "tests/geodata/geodata_bytes.h"
#include "tools/sample_region.h"

namespace {

class BoundedReadTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vardok-bounded-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A file of `bytes`, then `repeat` copies of `pattern`, then a hole up to `size` if it is larger.
  std::string Write(const std::string& name, const std::vector<std::byte>& bytes,
                    const std::vector<std::byte>& pattern = {}, std::size_t repeat = 0,
                    std::uint64_t size = 0) const {
    const auto path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    std::vector<std::byte> block;
    for (std::size_t i = 0; i < 4096; ++i)
      block.insert(block.end(), pattern.begin(), pattern.end());
    for (std::size_t i = 0; i < repeat; i += 4096)
      out.write(reinterpret_cast<const char*>(block.data()), std::ssize(block));
    out.close();
    if (size > 0) std::filesystem::resize_file(path, size);
    return path.string();
  }

  std::filesystem::path dir;
};

struct ToolRun {
  int status = -1;  // exit status, or -1 when killed by a signal
  nlohmann::json json;
  std::string error;
};

// geodata-info --json FILE as a child limited to `addressSpace` bytes and 20 s.
ToolRun RunInfoLimited(const std::string& file, rlim_t addressSpace,
                       const std::filesystem::path& dir) {
  const std::string out = (dir / "out.txt").string();
  const std::string err = (dir / "err.txt").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{addressSpace, addressSpace};
    ::setrlimit(RLIMIT_AS, &limit);
    ::alarm(20);  // a read that blocks ends the child
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::execl(GEODATA_INFO_PATH, GEODATA_INFO_PATH, "--json", file.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream outFile(out);
  run.json = nlohmann::json::parse(outFile, nullptr, false);
  std::ifstream errFile(err);
  std::getline(errFile, run.error);
  return run;
}

std::vector<std::byte> Words(std::initializer_list<int> words) {
  std::vector<std::byte> result;
  for (int word : words) {
    result.push_back(static_cast<std::byte>(word & 0xFF));
    result.push_back(static_cast<std::byte>(word >> 8));
  }
  return result;
}

TEST_F(BoundedReadTest, HugeAndEndlessFilesStayWithinAFewMegabytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
  constexpr rlim_t kLimit = 128u << 20;
  constexpr std::size_t kWords = 96u << 20;  // 192 MB of words after the header
  const auto header = GeodataBytes().Take();

  const std::string wrong = Write("wrong.dat", {}, {}, 0, 64ull << 30);
  const ToolRun wrongSignature = RunInfoLimited(wrong, kLimit, dir);
  EXPECT_EQ(wrongSignature.status, 2);
  EXPECT_EQ(wrongSignature.error, wrong + ": Uncorrect file signature ...");

  const ToolRun sparse =
      RunInfoLimited(Write("sparse.dat", header, {}, 0, 2ull << 30), kLimit, dir);
  EXPECT_EQ(sparse.status, 1);                            // incomplete: bytes follow the last block
  EXPECT_EQ(sparse.json["blocks"]["flat"], kBlockCount);  // the hole reads as flat blocks
  EXPECT_EQ(sparse.json["trailing_bytes"], (2ull << 30) - header.size() - 6 * kBlockCount);

  // One multilayer block whose cells of one layer run to the end of the file.
  auto multilayer = header;
  for (std::byte b : Words({0x0041}))
    multilayer.push_back(b);
  const ToolRun cells =
      RunInfoLimited(Write("cells.dat", multilayer, Words({0x0001}), kWords), kLimit, dir);
  EXPECT_EQ(cells.status, 1);  // incomplete: it holds 1 block
  EXPECT_EQ(cells.json["blocks"]["multilayer"], 1);

  const ToolRun unknown =
      RunInfoLimited(Write("unknown.dat", header, Words({0xFFFF}), kWords), kLimit, dir);
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.json["messages_total"], kWords);
  EXPECT_EQ(unknown.json["messages"].size(), 1000u);
}

TEST_F(BoundedReadTest, AFifoIsRefusedWithoutBlocking) {
  const std::string fifo = (dir / "fifo.dat").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ToolRun run = RunInfoLimited(fifo, RLIM_INFINITY, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.error, "Cannot open file \"" + fifo + "\". Not a regular file.");
}

// Counts the reads of a file.
class CountingSource : public ChunkSource {
 public:
  explicit CountingSource(ChunkSource& source) : source_(source) {}
  std::int64_t Read(std::span<std::byte> buffer) override {
    ++reads;
    return source_.Read(buffer);
  }
  int reads = 0;

 private:
  ChunkSource& source_;
};

class NoEvents : public ReaderEvents {
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return true; }
};

TEST_F(BoundedReadTest, TheSampleRegionTakesAHandfulOfReads) {
  const std::vector<std::byte> sample = MakeSampleRegion(20, 18, 1);
  ASSERT_GT(sample.size(), 2u << 20);
  FileChunkSource file(Write("20_18_conv.dat", sample));
  CountingSource counted(file);
  auto state = std::make_unique<GeodataState>();
  NoEvents events;
  const ReadSummary summary = ReadGeodata(counted, "20_18_conv.dat", *state, events);
  EXPECT_EQ(summary.storedBlocks, kBlockCount);
  EXPECT_LE(counted.reads, 4);  // three 1 MB chunks and the end
}

}  // namespace
