// bench-viewer-memory [VIEWER [SAMPLE]]: peak memory (max RSS) and wall time of
// `vardok-viewer --screenshot` with the sample region against the same with no file (the
// empty-scene baseline of Qt and Mesa), median of 5 runs each. Defaults: vardok-viewer next to
// this program and ../samples/20_18_conv.dat from there. Needs a display (xvfb-run).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Run {
  double maxRssMb = 0;
  double seconds = 0;
  int status = -1;
};

Run Measure(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The run with the median max RSS, with the median wall time.
Run Median(const std::vector<std::string>& args) {
  constexpr int kRuns = 5;
  std::vector<Run> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.push_back(Measure(args));
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.maxRssMb < b.maxRssMb; });
  Run median = runs[kRuns / 2];
  std::vector<double> times;
  for (const Run& run : runs)
    times.push_back(run.seconds);
  std::sort(times.begin(), times.end());
  median.seconds = times[kRuns / 2];
  return median;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path here = std::filesystem::absolute(argv[0]).parent_path();
  const std::string viewer = argc > 1 ? argv[1] : (here / "vardok-viewer").string();
  const std::string sample =
      argc > 2 ? argv[2] : (here.parent_path() / "samples" / "20_18_conv.dat").string();
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("bench-viewer-memory-" + std::to_string(getpid()) + ".png"))
                              .string();

  const Run empty = Median({viewer, "--screenshot", out});
  const Run region = Median({viewer, "--screenshot", out, sample});
  std::filesystem::remove(out);
  if (empty.status != 0 || region.status != 0) {
    std::fprintf(stderr, "vardok-viewer failed (exit %d / %d): is there a display?\n", empty.status,
                 region.status);
    return 1;
  }
  std::printf(
      "vardok-viewer --screenshot, max RSS: no file %.1f MB, sample region %.1f MB, "
      "above the baseline %.1f MB (goal <= 20; median of 5 runs each)\n",
      empty.maxRssMb, region.maxRssMb, region.maxRssMb - empty.maxRssMb);
  std::printf("vardok-viewer --screenshot, wall time: no file %.2f s, sample region %.2f s\n",
              empty.seconds, region.seconds);
  return 0;
}
