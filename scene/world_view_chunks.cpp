// Buffer objects (OpenGL 1.5) and glUseProgram are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/world_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <GL/gl.h>
#include <QTimer>

#include "scene/drawn_vertex.h"
#include "world/coarse_mesh.h"
#include "world/lod_selection.h"

namespace {

// A chunk is drawn at the coarsest level whose error shows at most this many pixels tall, or
// whose quads show at most kMostQuadPixels wide if that is coarser: the worlds' errors are
// often hundreds of units (cliffs), which alone would ask for every block out to the horizon.
constexpr double kChunkTolerancePixels = 1;

// The box of chunk `chunk` in its region's frame from z lowZ to highZ, until one of its levels is
// built.
void ChunkPlaceBox(int chunk, double halfSide, double lowZ, double highZ, glm::dvec3& low,
                   glm::dvec3& high) {
  const ChunkPlace place = PlaceOfChunk(chunk);
  const double side = kChunkBlocks * kBlockSize, block = kBlockSize;
  low = {-halfSide + place.firstX * block, halfSide - place.firstY * block - side, lowZ};
  high = {low.x + side, low.y + side, highZ};
}

// A chunk's levels: quad sides, and its quads, ground and skirts, and water by the share.
LodChoice ChunkChoice(double distance, double waterShare) {
  LodChoice choice;
  choice.distance = distance;
  choice.levels = kChunkLevels;
  for (int level = 0; level < kChunkLevels; ++level) {
    const long long perSide = kChunkBlocks / ChunkStep(level);
    const auto l = static_cast<std::size_t>(level);
    choice.quadSide[l] = ChunkStep(level) * kBlockSize;
    choice.quads[l] =
        std::llround(static_cast<double>(perSide * perSide + 4 * perSide) * (1 + waterShare));
  }
  return choice;
}

}  // namespace

void WorldView::EnableChunks() {
  worldFloor_ = 0;
  land_.clear();
  for (const auto& [key, shown] : squares_) {
    worldFloor_ = std::min(worldFloor_, shown.square.lowestBlockZ);
    if (shown.square.triangles > 0) land_[GridPlace(shown.square)] = shown.square.lowestBlockZ;
  }
  // Tiles hang skirts toward their neighbours from now on.
  for (auto& [key, tile] : tiles_)
    tile.stale = true;
  if (!chunkService_) chunkService_ = std::make_unique<ChunkService>(0, kChunkGrids);
  chunkPoll_->start();
  update();
}

// Each chunk of the square in the view, with the level its error and its quads' size on screen
// ask for: the coarsest until one of its levels is built and tells its errors.
void WorldView::PlanChunks(const Shown& shown) {
  const WorldSquare& square = shown.square;
  SquareInChunks& drawn = inChunks_.emplace_back();
  drawn.offset = square.offset;
  drawn.path = square.path;
  drawn.identity = square.identity;
  drawn.levels.fill(kStandIn);
  for (int chunk = 0; chunk < kChunksPerRegion; ++chunk) {
    glm::dvec3 low, high;
    ChunkPlaceBox(chunk, square.halfSide, square.lowestBlockZ, square.highestBlockZ, low, high);
    const auto info = chunkInfo_.find({square.path, chunk});
    const bool known = info != chunkInfo_.end();
    if (known && !info->second.unreadable) {
      low = info->second.low;
      high = info->second.high;
    }
    // Skirts hang below the surface, down to the floor at the most.
    const glm::dvec3 boxLow =
        square.offset + glm::dvec3(low.x, low.y, std::min(low.z, double(worldFloor_)));
    if (OutsideView(boxLow, square.offset + high)) continue;
    LodChoice choice = ChunkChoice(DrawnDistance(square.offset + low, square.offset + high),
                                   known && !groundOnly_ ? info->second.waterShare : 0);
    choice.level = fullResolution_ ? 0 : kCoarsestChunkLevel;
    if (known && !info->second.unreadable && !fullResolution_) {
      int byQuads = kCoarsestChunkLevel;
      while (byQuads > 0 && ShowsWider(ChunkStep(byQuads) * kBlockSize, choice.distance))
        --byQuads;
      // Heights and their errors are drawn x k.
      choice.level = std::max(SelectLevel(info->second.errors, choice.distance / exaggeration_,
                                          pixelsPerUnitAtOne_, kChunkTolerancePixels),
                              byQuads);
    }
    planned_.push_back({&shown, chunk, known && info->second.unreadable, boxLow,
                        square.offset + high, inChunks_.size() - 1});
    choices_.push_back(choice);
  }
}

// A planned square at its level. A planned chunk at its level if built, else requested (when
// first drawn this frame) and drawn meanwhile at another level that is built, coarser ones
// first, or as its part of the coarse mesh. Only its first drawing counts in the frame's
// figures.
void WorldView::DrawPlanned(std::size_t k, bool first) {
  const Planned& planned = planned_[k];
  const LodChoice& choice = choices_[k];
  if (planned.tile) {
    DrawTile(*planned.tile, choice.level, first);
    return;
  }
  const WorldSquare& square = planned.shown->square;
  glPushMatrix();
  glTranslated(square.offset.x, square.offset.y, square.offset.z);
  LightAbove(square);
  if (planned.chunk == kWholeSquare) {
    DrawSquare(*planned.shown, static_cast<std::size_t>(choice.level), first);
  } else if (planned.coarse) {
    DrawCoarsePart(*planned.shown, planned.chunk, first);
  } else {
    int drawn =
        DrawChunk({square.path, planned.chunk, choice.level}, first) ? choice.level : kStandIn;
    if (drawn == kStandIn && first) {
      chunksComplete_ = false;
      chunkRequests_.push_back({{square.path, planned.chunk, choice.level},
                                choice.distance,
                                FloorsOf(square),
                                square.identity});
    }
    for (int other = choice.level + 1; other < kChunkLevels && drawn == kStandIn; ++other)
      drawn = DrawChunk({square.path, planned.chunk, other}, first) ? other : kStandIn;
    for (int other = choice.level - 1; other >= 0 && drawn == kStandIn; --other)
      drawn = DrawChunk({square.path, planned.chunk, other}, first) ? other : kStandIn;
    if (drawn == kStandIn) DrawCoarsePart(*planned.shown, planned.chunk, first);
    inChunks_[planned.square].levels[static_cast<std::size_t>(planned.chunk)] = drawn;
  }
  glPopMatrix();
}

// On each side of the square that another square with ground borders, the lower of the two
// squares' lowest blocks: neither edge dips below it.
BorderFloors WorldView::FloorsOf(const WorldSquare& square) const {
  const auto [x, y] = GridPlace(square);
  const auto floorBeside = [&](long long dx, long long dy) -> std::optional<float> {
    const auto neighbour = land_.find({x + dx, y + dy});
    if (neighbour == land_.end()) return std::nullopt;
    return std::min(square.lowestBlockZ, neighbour->second);
  };
  // Lattice line 0 across x lies at the square's smallest x, line 0 across y at its largest y.
  return {floorBeside(-1, 0), floorBeside(1, 0), floorBeside(0, 1), floorBeside(0, -1)};
}

bool WorldView::DrawChunk(const ChunkId& id, bool count) {
  const auto found = uploadedChunks_.find(id);
  if (found == uploadedChunks_.end()) return false;
  chunkCache_.Use(id);
  const UploadedChunk& chunk = found->second;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
  Tint(id.level);
  DrawTriangles(chunk.ground, 0, 2 * chunk.ground.vertices / 4);
  if (!groundOnly_) DrawTriangles(chunk.water, 0, 2 * chunk.water.vertices / 4);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  if (count) {
    quadsDrawn_ += (chunk.ground.vertices + (groundOnly_ ? 0 : chunk.water.vertices)) / 4;
    ++chunksDrawn_[static_cast<std::size_t>(id.level)];
  }
  return true;
}

// The coarse quads under chunk `chunk`: 16 x 16 of the lattice's, a run of 16 per lattice row.
void WorldView::DrawCoarsePart(const Shown& shown, int chunk, bool count) {
  const ChunkPlace place = PlaceOfChunk(chunk);
  const int firstA = place.firstX / kCoarseStep, firstB = place.firstY / kCoarseStep;
  const bool water = shown.water.vertices > 0 && !groundOnly_;
  Tint(kChunkLevels);
  for (int a = firstA; a < firstA + kPartSteps; ++a) {
    const std::size_t first =
        levels_.front().firstIndex + 6 * static_cast<std::size_t>(a * kCoarseQuadsPerSide + firstB);
    DrawTriangles(shown.ground, first, 2 * kPartSteps);
    if (water) DrawTriangles(shown.water, first, 2 * kPartSteps);
    if (count) quadsDrawn_ += (water ? 2 : 1) * kPartSteps;
  }
  // Its skirts, so that no gap shows beside a chunk drawn at another level.
  if (partSkirtsFirst_) {
    const int parts = (latticeSide_ - 1) / kPartSteps;
    const auto part = static_cast<std::size_t>(firstA / kPartSteps * parts + firstB / kPartSteps);
    DrawTriangles(shown.ground, *partSkirtsFirst_ + part * 24 * kPartSteps, 8 * kPartSteps);
    if (count) quadsDrawn_ += 4 * kPartSteps;
  }
}

void WorldView::PollChunks() {
  if (!chunkService_ || !CanDraw()) return;
  std::vector<BuiltChunk> built = chunkService_->TakeBuilt();
  if (built.empty()) return;
  makeCurrent();
  for (BuiltChunk& chunk : built) {
    const ChunkMesh* mesh = chunk.mesh.get();
    const bool unreadable = !mesh || mesh->ground.empty();
    ChunkInfo& info = chunkInfo_[{chunk.id.path, chunk.id.chunk}];
    info.unreadable = unreadable;
    if (chunk.changed) emit fileChanged(chunk.id.path);
    if (unreadable) continue;
    info.errors = mesh->errors;
    info.low = mesh->low;
    info.high = mesh->high;
    UploadChunk(chunk.id, *mesh);
    const UploadedChunk& uploaded = uploadedChunks_[chunk.id];
    info.waterShare = static_cast<double>(uploaded.water.vertices) / uploaded.ground.vertices;
    const auto bytes =
        static_cast<std::size_t>(uploaded.ground.vertices + uploaded.water.vertices) *
        sizeof(DrawnVertex);
    for (const ChunkId& dropped : chunkCache_.Put(chunk.id, bytes)) {
      const auto found = uploadedChunks_.find(dropped);
      Free(found->second.ground);
      Free(found->second.water);
      uploadedChunks_.erase(found);
    }
  }
  doneCurrent();
  update();
}

// The ground whole; of the water only the quads where it stands at or above the ground at some
// corner (the same quads of both meshes share vertex indices), as the coarse squares draw it:
// elsewhere it lies under the ground, and a water skirt would cover the ground's where they meet.
void WorldView::UploadChunk(const ChunkId& id, const ChunkMesh& mesh) {
  UploadedChunk& chunk = uploadedChunks_[id];
  Free(chunk.ground);
  Free(chunk.water);
  std::vector<TMeshVertex> water;
  for (std::size_t first = 0; first + 4 <= mesh.water.size(); first += 4) {
    bool above = false;
    for (std::size_t k = first; k < first + 4; ++k)
      above = above || mesh.water[k].z >= mesh.ground[k].z;
    if (above)
      water.insert(water.end(), mesh.water.begin() + first, mesh.water.begin() + first + 4);
  }
  EnsureQuadIndices(static_cast<int>(mesh.ground.size() / 4));
  chunk.ground = UploadVertices(mesh.ground);
  chunk.water = UploadVertices(water);
}

void WorldView::ReleaseChunks() {
  for (auto& [id, chunk] : uploadedChunks_) {
    Free(chunk.ground);
    Free(chunk.water);
  }
  uploadedChunks_.clear();
  chunkCache_.Clear();
}
