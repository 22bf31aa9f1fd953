#pragma once
// The full block grids of a few region files, read again on demand: the world view keeps only
// coarse meshes, and reads a region's grid when the pointer asks about one of its blocks. The
// least recently used grid makes way for a new one. Safe to use from several threads.

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "geodata/geodata_state.h"
#include "world/file_identity.h"

struct CachedGrid {
  std::string path;
  GeodataState state;
  // Blocks 0 .. storedBlocks-1 were written by the file (none when it could not be read or
  // had a wrong signature); only they say anything about the region.
  int storedBlocks = 0;
  std::optional<FileIdentity> identity{};  // the file read (CatalogueEntry::identity)
};

class GridCache {
 public:
  explicit GridCache(std::size_t capacity = 4);

  // The grid of path, read now unless it is among the last `capacity` grids asked for and path
  // still names the file it was read from (IdentityOf). Two threads missing the same path at
  // once may both read it; the one read last is kept. A stop request ends the read within a
  // chunk of at most 1 MB (CheckGeodataFile); then nothing is kept and none is returned.
  std::shared_ptr<const CachedGrid> Grid(const std::string& path, std::stop_token stop = {});
  // The grids of these paths stay, beyond the capacity if need be, until the next call; the
  // others make way as before.
  void Keep(std::vector<std::string> paths);
  // Whether a grid read from path is among those kept (the file may have changed since).
  bool Holds(const std::string& path) const;
  // Drops every grid: the files may have changed.
  void Clear();
  // The files read so far.
  std::size_t Reads() const { return reads_; }

 private:
  void MakeRoom();

  const std::size_t capacity_;
  std::atomic<std::size_t> reads_{0};
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<const CachedGrid>> grids_;  // most recently used first
  std::vector<std::string> kept_;
};
