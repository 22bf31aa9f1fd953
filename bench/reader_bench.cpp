// Reading a geodata file into the grid, against only reading the same file's bytes into a buffer,
// both measured in this run. Goal for the sample region: reader / baseline <= 3.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

std::vector<std::byte> AllFlatRegion() {
  std::vector<std::byte> bytes = MakeSampleRegion(20, 18, 1);
  bytes.resize(18);
  for (int k = 0; k < kBlockCount; ++k) {
    const int height = k % 2000;
    for (int value : {0, height & 0xFF, height >> 8, 0, 0, 0}) {
      bytes.push_back(static_cast<std::byte>(value));
    }
  }
  return bytes;
}

std::string WriteTemporary(const std::string& name, const std::vector<std::byte>& bytes) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("vardok-bench-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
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

void LoadAndRead(benchmark::State& state, const std::string& path) {
  const auto grid = std::make_unique<GeodataState>();
  IgnoreReaderEvents events;
  for (auto _ : state) {
    const FileRead file = ReadGeodataFile(path, *grid, events);
    benchmark::DoNotOptimize(file);
    benchmark::ClobberMemory();
  }
}

// Prints the usual table, then the ratio of each reader figure to its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    PrintRatio("sample region (seed 1)", "read_geodata/sample", "read_bytes_only/sample",
               "goal <= 3");
    PrintRatio("all-flat region", "read_geodata/all_flat", "read_bytes_only/all_flat", "no goal");
  }

 private:
  void PrintRatio(const char* what, const std::string& reader, const std::string& baseline,
                  const char* goal) const {
    const auto r = times_.find(reader), b = times_.find(baseline);
    if (r == times_.end() || b == times_.end()) return;
    char line[160];
    std::snprintf(line, sizeof line, "reader / baseline, %s: %.2f (%s)\n", what,
                  r->second / b->second, goal);
    GetOutputStream() << line << std::flush;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string sample = WriteTemporary("sample.dat", MakeSampleRegion(20, 18, 1));
  const std::string flat = WriteTemporary("flat.dat", AllFlatRegion());
  benchmark::RegisterBenchmark("read_bytes_only/sample", ReadBytesOnly, sample);
  benchmark::RegisterBenchmark("read_geodata/sample", LoadAndRead, sample);
  benchmark::RegisterBenchmark("read_bytes_only/all_flat", ReadBytesOnly, flat);
  benchmark::RegisterBenchmark("read_geodata/all_flat", LoadAndRead, flat);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  std::filesystem::remove(sample);
  std::filesystem::remove(flat);
  return 0;
}
