/*
 * Tells files apart by what the file system says of them rather than by path: IdentityOf takes a
 * snapshot to compare with a later one, and OnePathPerFile drops repeated names of one file.
 */
#include "world/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

namespace {

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // O_NONBLOCK: a FIFO with no writer would otherwise wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // The result is kept so that the descriptor is closed whether or not fstat succeeds.
  const bool known = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!known) return std::nullopt;
  return FileIdentity{
      static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
      static_cast<long long>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

std::vector<std::string> OnePathPerFile(std::vector<std::string> paths) {
  std::set<std::pair<dev_t, ino_t>> files;
  std::set<std::string> names;  // for paths that name nothing stat can see
  std::vector<std::string> kept;
  for (std::string& path : paths) {
    struct stat info {};
    // stat follows symbolic links, so a link counts as its target. A failed insertion into either
    // set means the file or name came earlier.
    const bool seen = ::stat(path.c_str(), &info) == 0
                          ? !files.emplace(info.st_dev, info.st_ino).second
                          : !names.insert(path).second;
    if (!seen) kept.push_back(std::move(path));
  }
  return kept;
}
