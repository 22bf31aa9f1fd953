#pragma once
// A temporary folder of the test's own, removed with everything in it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/geodata/geodata_bytes.h"

// `count` files r0.dat, r1.dat ... in `folder`, each a whole region of flat blocks at height 0
// stored sparse (the reader takes zeros for flat blocks): as many files as a test needs to keep a
// load busy, each a full read, none taking disk space. One file under several names would not do:
// a folder lists it once.
inline void WriteSparseRegions(const std::filesystem::path& folder, int count) {
  const std::vector<std::byte> header = GeodataBytes(20, 18).Take();
  const std::uintmax_t size = header.size() + 6 * 65536;  // 65536 flat blocks of 6 bytes
  for (int k = 0; k < count; ++k) {
    const std::filesystem::path path = folder / ("r" + std::to_string(k) + ".dat");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), std::ssize(header));
    std::filesystem::resize_file(path, size);
  }
}

class WorldFolder {
 public:
  explicit WorldFolder(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() /
             ("vardok-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~WorldFolder() { std::filesystem::remove_all(dir_); }
  WorldFolder(const WorldFolder&) = delete;
  WorldFolder& operator=(const WorldFolder&) = delete;

  std::string Dir() const { return dir_.string(); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::vector<std::byte>& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  }

 private:
  const std::filesystem::path dir_;
};
