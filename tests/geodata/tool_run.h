#pragma once
// Runs a built command-line tool in a temporary folder of the test's own, as a script runs it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A finished run of a tool.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Where the child's standard output goes instead of being captured, and the largest file it
// may write (standing in for a full disk; the write past it fails with "File too large").
struct Output {
  std::string path;
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

// The built tools, run as a script runs them.
class ToolsCli : public ::testing::Test {
 protected:
  ToolsCli() { std::filesystem::create_directories(dir_); }
  ~ToolsCli() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::vector<std::byte>& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return Path(name);
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs program with args in the test's folder.
  ToolRun RunTool(const char* program, std::vector<std::string> args, const Output& output = {}) {
    const std::string outPath = output.path.empty() ? Path(".out") : output.path;
    const std::string errPath = Path(".err");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
      const rlimit limit{output.fileSizeLimit, output.fileSizeLimit};
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
      if (::chdir(dir_.c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      ::execv(program, argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(outPath), ReadText(errPath)};
    std::filesystem::remove(Path(".out"));
    std::filesystem::remove(errPath);
    return run;
  }

 private:
  static std::string ReadText(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return {};
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("vardok-tools-test-" + std::to_string(::getpid()));
};
