#include "tools/checked_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Closes fd: error, or when that is 0, the errno of a failed close.
int CloseKeepingFirstError(int fd, int error) {
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The permissions of a newly created file: everything the umask leaves of rw-rw-rw-.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int CloseStandardOutput() {
  return ::close(STDOUT_FILENO) == 0 ? 0 : errno;
}

void ReportCannotWrite(std::string_view tool, std::string_view what, int error) {
  std::fprintf(stderr, "%.*s: cannot write %.*s: %s\n", static_cast<int>(tool.size()), tool.data(),
               static_cast<int>(what.size()), what.data(), std::strerror(error));
}

int ReplaceFile(const char* path, std::string_view bytes) {
  struct stat existing {};
  if (::stat(path, &existing) == 0 && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    return fd < 0 ? errno : CloseKeepingFirstError(fd, WriteAll(fd, bytes));
  }

  const std::filesystem::path target(path);
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errno;
  int error = ::fchmod(fd, NewFileMode()) == 0 ? WriteAll(fd, bytes) : errno;
  // The bytes reach the disk before the name moves to them.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  error = CloseKeepingFirstError(fd, error);
  if (error == 0 && ::rename(temporary.c_str(), path) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}
