#pragma once
// Builds chunk meshes on worker threads for the world view: the window asks, each frame, for
// the chunks it needs and does not hold, and polls for what was built (as it polls the
// RegionLoader). Grids are read again from their files through a bounded GridCache. The nearest
// requests whose grids are held are built first, then the nearest whose file no worker is
// reading; a stop ends the work within a megabyte of a file's read or one chunk's build.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "world/chunk_mesh.h"
#include "world/grid_cache.h"
#include "world/worker_pool.h"

struct ChunkId {
  std::string path;  // the region's file
  int chunk = 0;
  int level = 0;
  friend bool operator==(const ChunkId&, const ChunkId&) = default;
};

struct ChunkIdHash {
  std::size_t operator()(const ChunkId& id) const;
};

struct ChunkRequest {
  ChunkId id;
  double distance = 0;        // from the camera to the chunk: nearer ones are built first
  BorderFloors borderFloors;  // BuildChunkMesh's
  // When set, the file as it was loaded: a grid read from another file is not built from.
  std::optional<FileIdentity> identity{};
};

struct BuiltChunk {
  ChunkId id;
  // Empty (no quads) when the file could not be read; none when it changed.
  std::shared_ptr<const ChunkMesh> mesh;
  bool changed = false;  // the file is no longer the one the request names
};

class ChunkService {
 public:
  // The grids of the regions asked for that stay (about 1.3 MB each): those around the camera, a
  // dozen regions low over the ground in a view of 1000 x 800, two dozen high over hills drawn
  // 16 times as high.
  static constexpr std::size_t kMostGridsKept = 32;

  // `workers` threads (0: one per core) sharing a cache of `grids` grids; the grids of the
  // regions the last requests name (the nearest few) stay beyond that.
  explicit ChunkService(unsigned workers = 0, std::size_t grids = 8);
  // Cancels and waits for the workers.
  ~ChunkService();
  ChunkService(const ChunkService&) = delete;
  ChunkService& operator=(const ChunkService&) = delete;

  // Replaces the requests not yet started: the camera has moved, and what was wanted before may
  // not be now. A chunk being built, or built and not yet taken, is not built again.
  void Request(std::vector<ChunkRequest> requests);
  // The chunks built since the last call.
  std::vector<BuiltChunk> TakeBuilt();

  // Since the last call: the files read, and the regions some chunk was built of.
  struct Tally {
    std::size_t gridReads = 0;
    std::size_t regionsBuilt = 0;
  };
  Tally TakeTally();

  // Stops every worker within its current read or build and waits for them. Nothing is built after
  // it returns.
  void Cancel();
  // Workers still building: none once Cancel has returned.
  std::size_t RunningWorkers() const { return workers_.Running(); }

 private:
  std::optional<std::size_t> NextJob() const;
  void Work(std::stop_token stop);

  GridCache grids_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<ChunkRequest> pending_;  // farthest first: the nearest is taken from the back
  std::vector<ChunkId> building_;
  std::vector<std::string> reading_;  // files whose grid a worker is reading
  std::vector<BuiltChunk> built_;     // not yet taken
  std::size_t readsTallied_ = 0;
  std::set<std::string> regionsBuilt_;  // since the last TakeTally
  WorkerPool workers_;                  // last: started once everything above is in place
};
