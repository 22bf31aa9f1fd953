// bench-diff [--smoke]: geodata-diff over two generated worlds of 16 × 14 squares with every
// defect, the second a copy of the first with 10 regions edited (make-sample-geodata --edit),
// against reading both folders' bytes in this run, the cache warm. Goals: wall time at most
// 1.5 × that baseline; peak RSS at most the program's own (geodata-diff --version) plus two
// block grids and two files' bytes per core. The worlds are made once into the build's bench/
// and reused; --smoke uses 3 × 3 worlds with one region edited, and one run.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/sample_worlds.h"
#include "geodata/geodata_state.h"

namespace {

std::vector<std::string> Files(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path().string());
  return files;
}

// The last line geodata-diff prints, its total.
std::string TotalLine(const std::filesystem::path& oldWorld,
                      const std::filesystem::path& newWorld) {
  const std::string command = std::string(GEODATA_DIFF_PATH) + " '" + oldWorld.string() + "' '" +
                              newWorld.string() + "' 2>/dev/null";
  std::FILE* out = ::popen(command.c_str(), "r");
  std::string last;
  for (char line[512]; out && std::fgets(line, sizeof line, out);)
    last = line;
  if (out) ::pclose(out);
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  if (argc != 1 && !smoke) {
    std::fputs("usage: bench-diff [--smoke]\n", stderr);
    return 2;
  }
  const int columns = smoke ? 3 : 16, rows = smoke ? 3 : 14;
  const std::string xs = smoke ? "10..12" : "10..25", ys = smoke ? "10..12" : "10..23";
  // Regions (11..20, 15) away from the defects, or (10, 11) of the small world, each with a box
  // of flat blocks raised.
  std::vector<std::string> edits;
  for (int n = 0; n < (smoke ? 1 : 10); ++n) {
    const std::vector<std::string> edit = {
        "--edit",  smoke ? "10" : std::to_string(11 + n), smoke ? "11" : "15", "40..90",
        "60..120", std::to_string(500 * (n + 1))};
    edits.insert(edits.end(), edit.begin(), edit.end());
  }
  const std::filesystem::path oldWorld = smoke ? SmokeWorld() : LargeWorld();
  const std::filesystem::path newWorld =
      World((smoke ? "world-smoke-edited" : "world-edited"), xs, ys, edits);
  std::vector<std::string> files = Files(oldWorld);
  const std::vector<std::string> newFiles = Files(newWorld);
  files.insert(files.end(), newFiles.begin(), newFiles.end());
  std::uintmax_t largestFile = 0;
  for (const std::string& file : files)
    largestFile = std::max(largestFile, std::filesystem::file_size(file));

  const std::string total = TotalLine(oldWorld, newWorld);
  std::printf("geodata-diff says: %s", total.c_str());
  const std::string expected = std::to_string(smoke ? 1 : 10) + " changed";
  if (total.find(expected) == std::string::npos) {
    std::fprintf(stderr, "expected %s\n", expected.c_str());
    return 1;
  }

  const int runs = smoke ? 1 : 3;
  ReadAll(files);  // the cache warm for both
  const double baseline = Median(runs, [&] { ReadAll(files); });
  ChildRun tool;
  const double toolSeconds = Median(runs, [&] {
    const ChildRun run = RunQuietly({GEODATA_DIFF_PATH, oldWorld.string(), newWorld.string()});
    tool.status = run.status;
    tool.maxRssMb = std::max(tool.maxRssMb, run.maxRssMb);
  });
  if (tool.status != 1) {
    std::fprintf(stderr, "geodata-diff exited %d\n", tool.status);
    return 1;
  }
  const double floorMb = RunQuietly({GEODATA_DIFF_PATH, "--version"}).maxRssMb;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const double gridMb = static_cast<double>(sizeof(GeodataState)) / (1024 * 1024);
  const double fileMb = static_cast<double>(largestFile) / (1024 * 1024);
  const double budgetMb = floorMb + cores * 2 * (gridMb + fileMb);

  double megabytes = 0;
  for (const std::string& file : files)
    megabytes += static_cast<double>(std::filesystem::file_size(file)) / (1024 * 1024);
  std::printf("geodata-diff over two worlds of %d x %d squares (%.0f MB): %.3f s\n", columns, rows,
              megabytes, toolSeconds);
  std::printf("baseline (read both folders' bytes): %.3f s; ratio %.2f (goal <= 1.5: %s)\n",
              baseline, toolSeconds / baseline, toolSeconds <= 1.5 * baseline ? "met" : "missed");
  std::printf(
      "peak RSS %.1f MB; goal <= %.1f MB: the program's own %.1f MB + %u cores x 2 x (grid %.1f "
      "MB + file %.1f MB): %s\n",
      tool.maxRssMb, budgetMb, floorMb, cores, gridMb, fileMb,
      tool.maxRssMb <= budgetMb ? "met" : "missed");
  return 0;
}
