// bench-info-scan [--regions N]: one geodata-info run over N regions (default 200), output to
// /dev/null, against reading the same files' bytes in this process, median of 3 runs each. The
// regions are made once with make-sample-geodata --region X Y into the build's bench/regions/ and
// reused. Goal: the geodata-info run under 2 s for 200 regions.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kGoalSeconds = 2.0;

// Runs argv with stdout on /dev/null: its exit status, or -1.
int RunQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The region files, made where missing: X from 10, Y from 10 to 25, a seed of their own each.
std::vector<std::string> Regions(int count) {
  const std::filesystem::path dir = REGIONS_DIR;
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const int x = 10 + i / 16;
    const int y = 10 + i % 16;
    const std::string path = (dir / (std::to_string(x) + "_" + std::to_string(y) + "_conv.dat"));
    if (!std::filesystem::exists(path) &&
        RunQuietly({MAKE_SAMPLE_GEODATA_PATH, path, "--region", std::to_string(x),
                    std::to_string(y), "--seed", std::to_string(i + 1)}) != 0) {
      std::fprintf(stderr, "make-sample-geodata failed for %s\n", path.c_str());
      std::exit(1);
    }
    paths.push_back(path);
  }
  return paths;
}

// Reads every file in 1 MB chunks, as the reader does, and throws the bytes away.
void ReadAll(const std::vector<std::string>& paths) {
  std::vector<char> buffer(1 << 20);
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MedianOf3(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i)
    times.push_back(Seconds(run));
  std::sort(times.begin(), times.end());
  return times[1];
}

}  // namespace

int main(int argc, char** argv) {
  int count = 200;
  if (argc == 3 && std::string_view(argv[1]) == "--regions") count = std::atoi(argv[2]);
  if (count < 1 || (argc != 1 && argc != 3)) {
    std::fputs("usage: bench-info-scan [--regions N]\n", stderr);
    return 2;
  }
  const std::vector<std::string> regions = Regions(count);
  std::vector<std::string> args{GEODATA_INFO_PATH};
  args.insert(args.end(), regions.begin(), regions.end());

  int status = 0;
  const double scan = MedianOf3([&] { status = std::max(status, RunQuietly(args)); });
  if (status != 0) {
    std::fprintf(stderr, "geodata-info exited %d\n", status);
    return 1;
  }
  const double read = MedianOf3([&] { ReadAll(regions); });
  std::uintmax_t bytes = 0;
  for (const std::string& path : regions)
    bytes += std::filesystem::file_size(path);
  std::printf("geodata-info over %d regions (%.1f MB): %.3f s (goal < %.0f s for 200: %s)\n", count,
              static_cast<double>(bytes) / 1e6, scan, kGoalSeconds,
              count < 200           ? "not measured"
              : scan < kGoalSeconds ? "met"
                                    : "missed");
  std::printf("reading the same bytes in this process: %.3f s; ratio %.1f\n", read, scan / read);
  return 0;
}
