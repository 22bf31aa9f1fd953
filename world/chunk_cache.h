#pragma once
// The built chunk meshes the world view holds, bounded by their bytes: flying across a world
// keeps building chunks, and the least recently used make way. Used by the window's thread only.

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "world/chunk_service.h"

class ChunkCache {
 public:
  explicit ChunkCache(std::size_t byteBudget);

  // The chunk's mesh, now the most recently used; none when it is not held.
  std::shared_ptr<const ChunkMesh> Find(const ChunkId& id);
  // Holds the mesh as the most recently used (replacing one held under the same id), then drops
  // the least recently used others while the meshes take more than the budget. Returns the ids
  // dropped, so that the window can free what it uploaded of them.
  std::vector<ChunkId> Put(const ChunkId& id, std::shared_ptr<const ChunkMesh> mesh);

  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    ChunkId id;
    std::shared_ptr<const ChunkMesh> mesh;
  };
  using Entries = std::list<Entry>;  // most recently used first

  void Drop(Entries::iterator entry);

  const std::size_t byteBudget_;
  std::size_t bytes_ = 0;
  Entries entries_;
  std::unordered_map<ChunkId, Entries::iterator, ChunkIdHash> index_;
};
