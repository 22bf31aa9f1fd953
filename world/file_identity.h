#pragma once
// Which file a path named when it was read: the world keeps what it drew from each file, reads
// the files again for detail and for the pointer, and must not mix another file's blocks into
// what it drew. Rewriting a file in place (even keeping its size and modification time, as
// `cp -p` does) changes its change time; replacing it changes its inode.

#include <optional>
#include <string>
#include <vector>

struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modifiedNs = 0;  // modification time
  long long changedNs = 0;   // status change time
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// By fstat of a descriptor opened on path; none when it cannot be opened.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The paths with each file once, under the first of its names: a later path that names the same
// file (the same device and inode: another spelling, a hard or a symbolic link) is left out, and
// so is a path that names nothing and equals an earlier one.
std::vector<std::string> OnePathPerFile(std::vector<std::string> paths);
