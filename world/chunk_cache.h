#pragma once
// The chunks the world view holds uploaded, bounded by their bytes: flying across a world keeps
// building chunks, and the least recently used make way. It holds only each chunk's id and
// size; the view holds what it uploaded. Used by the window's thread only.

#include <cstddef>
#include <list>
#include <unordered_map>
#include <vector>

#include "world/chunk_service.h"

class ChunkCache {
 public:
  explicit ChunkCache(std::size_t byteBudget);

  // Whether the chunk is held; a held chunk becomes the most recently used.
  bool Use(const ChunkId& id);
  // Holds the chunk, of `bytes` bytes, as the most recently used (replacing one held under the
  // same id), then drops the least recently used others while the chunks take more than the
  // budget. Returns the ids dropped, so that the view can free what it uploaded of them.
  std::vector<ChunkId> Put(const ChunkId& id, std::size_t bytes);
  void Clear();

  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    ChunkId id;
    std::size_t bytes = 0;
  };
  using Entries = std::list<Entry>;  // most recently used first

  void Drop(Entries::iterator entry);

  const std::size_t byteBudget_;
  std::size_t bytes_ = 0;
  Entries entries_;
  std::unordered_map<ChunkId, Entries::iterator, ChunkIdHash> index_;
};
