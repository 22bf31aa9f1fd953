// bench-reader [--flood-mb N] [benchmark flags]: reading a geodata file into the grid, against
// only reading the same file's bytes, both measured in this run; every time is the median of
// several repetitions, so that no single run decides a ratio. Goals:
// - the sample region: reader / its bytes read into a buffer <= 3;
// - a file of N MB (default 1024) of unknown ids after a valid header, read as geodata-info reads
//   it: reader / its bytes read in 1 MB chunks <= 10;
// - the same file read as the window reads it (one box, the rest counted): about the cost of a
//   file of the same size with no message (one multilayer block of one-layer cells);
// - peak RSS of geodata-info --json on the unknown ids: within 10 MB of the sample's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/ignore_reader_events.h"
#include "geodata/reader.h"
#include "tools/sample_region.h"

namespace {

// The sample region's 18-byte header.
std::vector<std::byte> Header() {
  std::vector<std::byte> bytes = MakeSampleRegion(20, 18, 1);
  bytes.resize(18);
  return bytes;
}

std::vector<std::byte> AllFlatRegion() {
  std::vector<std::byte> bytes = Header();
  for (int k = 0; k < kBlockCount; ++k) {
    const int height = k % 2000;
    for (int value : {0, height & 0xFF, height >> 8, 0, 0, 0}) {
      bytes.push_back(static_cast<std::byte>(value));
    }
  }
  return bytes;
}

std::string WriteTemporary(const std::string& name, const std::vector<std::byte>& bytes,
                           std::uint16_t fillWord = 0, std::size_t fillMegabytes = 0) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("vardok-bench-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  std::vector<std::uint16_t> megabyte((1 << 20) / 2, fillWord);  // little-endian host
  for (std::size_t i = 0; i < fillMegabytes; ++i)
    out.write(reinterpret_cast<const char*>(megabyte.data()), 1 << 20);
  return path.string();
}

// The baseline: the file's bytes into a fresh buffer, nothing else.
void ReadBytesOnly(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(fd, &info);
    std::vector<std::byte> buffer(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(done));
  }
}

// The baseline of large files: their bytes through one 1 MB buffer.
void ReadBytesInChunks(benchmark::State& state, const std::string& path) {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(1 << 20);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::int64_t done = 0;
    for (ssize_t n; (n = ::read(fd, buffer.get(), 1 << 20)) > 0;)
      done += n;
    ::close(fd);
    benchmark::DoNotOptimize(done);
    state.SetBytesProcessed(state.bytes_processed() + done);
  }
}

// Keeps the first `shown` messages' texts and counts the rest, as geodata-info (1000) and the
// window (1, the box that closes it) do.
class KeepFirstMessages : public IgnoreReaderEvents {
 public:
  explicit KeepFirstMessages(std::size_t shown) : shown_(shown) {}
  bool ShowMessage(const ReaderMessage& message, bool) override {
    texts_.push_back(MessageText(message));
    return texts_.size() < shown_;
  }

 private:
  std::size_t shown_;
  std::vector<std::string> texts_;
};

template <typename Events, typename... EventArgs>
void LoadAndRead(benchmark::State& state, const std::string& path, EventArgs... eventArgs) {
  const auto grid = std::make_unique<GeodataState>();
  for (auto _ : state) {
    Events events(eventArgs...);
    const FileRead file = ReadGeodataFile(path, *grid, events);
    benchmark::DoNotOptimize(file);
    benchmark::ClobberMemory();
    state.counters["messages"] = static_cast<double>(file.summary.messages);
  }
}

constexpr int kRepetitions = 5;

// Prints the usual table, then the ratio of each reader figure to its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    PrintRatio("reader / baseline, sample region (seed 1)", "read_geodata/sample",
               "read_bytes_only/sample", "goal <= 3");
    PrintRatio("reader / baseline, all-flat region", "read_geodata/all_flat",
               "read_bytes_only/all_flat", "no goal");
    PrintRatio("reader / 1 MB chunks, unknown ids kept as geodata-info keeps them",
               "read_geodata/unknown_ids_tool", "read_bytes_in_chunks/unknown_ids", "goal <= 10");
    PrintRatio("unknown ids as the window reads them / the same size without messages",
               "read_geodata/unknown_ids_window", "read_geodata/cells_same_size",
               "goal: about 1 or less");
    GetOutputStream() << "(medians of " << kRepetitions << " repetitions each)\n" << std::flush;
  }

 private:
  void PrintRatio(const char* what, const std::string& reader, const std::string& baseline,
                  const char* goal) const {
    const auto r = times_.find(reader), b = times_.find(baseline);
    if (r == times_.end() || b == times_.end()) return;
    char line[200];
    std::snprintf(line, sizeof line, "%s: %.2f (%s)\n", what, r->second / b->second, goal);
    GetOutputStream() << line << std::flush;
  }
  std::map<std::string, double> times_;
};

// Peak RSS in MB of `geodata-info --json FILE`, its output thrown away.
double ToolPeakRssMb(const std::string& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open("/dev/null", O_WRONLY), 1);
    ::execl(GEODATA_INFO_PATH, GEODATA_INFO_PATH, "--json", file.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// --flood-mb N, taken out of the arguments before the benchmark library sees them.
std::size_t TakeFloodMegabytes(int& argc, char** argv) {
  std::size_t megabytes = 1024;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--flood-mb") != 0) continue;
    megabytes = std::stoul(argv[i + 1]);
    std::copy(argv + i + 2, argv + argc, argv + i);
    argc -= 2;
    break;
  }
  return megabytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t floodMegabytes = TakeFloodMegabytes(argc, argv);
  const std::vector<std::byte> header = Header();
  std::vector<std::byte> multilayer = header;
  multilayer.insert(multilayer.end(), {std::byte{0x41}, std::byte{0}});
  const std::string sample = WriteTemporary("sample.dat", MakeSampleRegion(20, 18, 1));
  const std::string flat = WriteTemporary("flat.dat", AllFlatRegion());
  const std::string unknown = WriteTemporary("unknown.dat", header, 0xFFFF, floodMegabytes);
  const std::string cells = WriteTemporary("cells.dat", multilayer, 0x0001, floodMegabytes);
  for (benchmark::internal::Benchmark* registered : {
           benchmark::RegisterBenchmark("read_bytes_only/sample", ReadBytesOnly, sample),
           benchmark::RegisterBenchmark("read_geodata/sample", LoadAndRead<IgnoreReaderEvents>,
                                        sample),
           benchmark::RegisterBenchmark("read_bytes_only/all_flat", ReadBytesOnly, flat),
           benchmark::RegisterBenchmark("read_geodata/all_flat", LoadAndRead<IgnoreReaderEvents>,
                                        flat),
           benchmark::RegisterBenchmark("read_bytes_in_chunks/unknown_ids", ReadBytesInChunks,
                                        unknown),
           benchmark::RegisterBenchmark("read_geodata/unknown_ids_tool",
                                        LoadAndRead<KeepFirstMessages, int>, unknown, 1000),
           benchmark::RegisterBenchmark("read_geodata/unknown_ids_window",
                                        LoadAndRead<KeepFirstMessages, int>, unknown, 1),
           benchmark::RegisterBenchmark("read_geodata/cells_same_size",
                                        LoadAndRead<IgnoreReaderEvents>, cells),
       }) {
    registered->Repetitions(kRepetitions)->DisplayAggregatesOnly();
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  const double sampleRss = ToolPeakRssMb(sample), unknownRss = ToolPeakRssMb(unknown);
  std::printf(
      "peak RSS of geodata-info --json: sample %.1f MB, %zu MB of unknown ids %.1f MB, "
      "above the sample %.1f MB (goal <= 10)\n",
      sampleRss, floodMegabytes, unknownRss, unknownRss - sampleRss);
  benchmark::Shutdown();
  for (const std::string& path : {sample, flat, unknown, cells})
    std::filesystem::remove(path);
  return 0;
}
