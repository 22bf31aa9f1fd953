// Buffer objects (OpenGL 1.5) and glUseProgram are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/world_view.h"

#include <algorithm>
#include <utility>

#include <GL/gl.h>

#include "scene/drawn_vertex.h"
#include "scene/world_lod.h"

void WorldView::SetLattice(int n, float step) {
  latticeSide_ = n;
  latticeStep_ = step;
  levels_.clear();
  indices_.clear();
  for (const int stride : kLatticeStrides) {
    if ((n - 1) % stride != 0) continue;
    const std::vector<std::uint16_t> level = LatticeTriangles(n, stride);
    // The skirts' vertices follow the lattice's in a square's buffer.
    std::vector<std::uint16_t> skirts = SkirtTriangles(n, stride);
    for (std::uint16_t& index : skirts)
      index = static_cast<std::uint16_t>(index + n * n);
    levels_.push_back({stride, indices_.size(), static_cast<int>(level.size() / 3),
                       indices_.size() + level.size(), static_cast<int>(skirts.size() / 3)});
    indices_.insert(indices_.end(), level.begin(), level.end());
    indices_.insert(indices_.end(), skirts.begin(), skirts.end());
  }
  // A square's buffer holds its lattice, its sides' skirts, then the stand-ins' skirt bottoms.
  partSkirtsFirst_.reset();
  if ((n - 1) % kPartSteps == 0) {
    partSkirtsFirst_ = indices_.size();
    for (int a = 0; a + 1 < n; a += kPartSteps) {
      for (int b = 0; b + 1 < n; b += kPartSteps) {
        const std::vector<std::uint16_t> part =
            PartSkirtTriangles(n, kPartSteps, a, b, n * n, n * n + 8 * n);
        indices_.insert(indices_.end(), part.begin(), part.end());
      }
    }
  }
  if (CanDraw()) {
    makeCurrent();
    UploadIndexBuffer(indexBuffer_, indices_);
    doneCurrent();
  }
  update();
}

void WorldView::Upload(Shown& shown) {
  const WorldSquare& square = shown.square;
  std::vector<TMeshVertex> ground, waterVertices;
  if (square.coarse) {
    ground = CoarseVertices(*square.coarse, false);
    waterVertices = CoarseVertices(*square.coarse, true);
  }
  const bool whole = !levels_.empty() && square.triangles >= levels_.front().triangles;
  std::vector<std::uint16_t> water;
  shown.levels.clear();
  for (std::size_t l = 0; l < levels_.size() && (l == 0 || whole); ++l) {
    const Level& level = levels_[l];
    const int triangles = l == 0 ? square.triangles : level.triangles;
    WaterRange range{water.size(), 0};
    if (!waterVertices.empty()) {
      const std::vector<std::uint16_t> showing = WaterShowing(
          std::span(indices_).subspan(level.firstIndex, 3 * static_cast<std::size_t>(triangles)),
          ground, waterVertices);
      range.triangles = static_cast<int>(showing.size() / 3);
      water.insert(water.end(), showing.begin(), showing.end());
    }
    shown.levels.push_back(range);
  }
  // A whole square's buffer has room for its skirts, of no height until they are hung.
  if (whole) {
    shown.sides = LatticeSides(ground, latticeSide_);
    const std::vector<TMeshVertex> skirt = SkirtVertices(shown.sides, latticeSide_, {});
    // Inside the square no edge of any level dips below its lowest block.
    const std::vector<TMeshVertex> bottoms =
        partSkirtsFirst_ ? PartSkirtBottoms(ground, latticeSide_, kPartSteps, square.lowestBlockZ)
                         : std::vector<TMeshVertex>{};
    ground.insert(ground.end(), skirt.begin(), skirt.end());
    ground.insert(ground.end(), bottoms.begin(), bottoms.end());
  }
  shown.ground = UploadVertices(ground);
  if (!water.empty()) {
    shown.water = UploadVertices(waterVertices);
    UploadIndexBuffer(shown.waterIndices, water);
  }
  shown.bytes = (ground.size() + (water.empty() ? 0 : waterVertices.size())) * sizeof(DrawnVertex) +
                water.size() * sizeof(std::uint16_t);
  meshBytes_ += shown.bytes;
  shown.uploaded = true;
}

// Skirts hang on the sides that border another square with ground (FloorsOf).
void WorldView::HangSkirts(Shown& shown) {
  std::vector<DrawnVertex> packed;
  for (const TMeshVertex& vertex :
       SkirtVertices(std::exchange(shown.sides, {}), latticeSide_, FloorsOf(shown.square)))
    packed.push_back(Pack(vertex));
  glBindBuffer(GL_ARRAY_BUFFER, shown.ground.name);
  glBufferSubData(GL_ARRAY_BUFFER,
                  static_cast<GLintptr>(latticeSide_ * latticeSide_ * sizeof(DrawnVertex)),
                  static_cast<GLsizeiptr>(packed.size() * sizeof(DrawnVertex)), packed.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  shown.skirted = true;
}

void WorldView::Release(Shown& shown) {
  meshBytes_ -= shown.bytes;
  shown.bytes = 0;
  shown.sides.clear();
  shown.skirted = false;
  Free(shown.ground);
  Free(shown.water);
  shown.levels.clear();
  if (shown.waterIndices) glDeleteBuffers(1, &shown.waterIndices);
  shown.waterIndices = 0;
  shown.uploaded = false;
}

// A square drawn whole, as its coarse mesh at levels_[level]'s stride.
void WorldView::DrawSquare(const Shown& shown, std::size_t level, bool count) {
  const WorldSquare& square = shown.square;
  const int triangles = level == 0 ? square.triangles : levels_[level].triangles;
  Tint(kChunkLevels);
  DrawTriangles(shown.ground, levels_[level].firstIndex, triangles);
  if (count) quadsDrawn_ += triangles / 2;
  if (shown.skirted) {
    DrawTriangles(shown.ground, levels_[level].firstSkirtIndex, levels_[level].skirtTriangles);
    if (count) quadsDrawn_ += levels_[level].skirtTriangles / 2;
  }
  if (const WaterRange& water = shown.levels[level]; water.triangles > 0 && !groundOnly_) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shown.waterIndices);
    DrawTriangles(shown.water, water.first, water.triangles);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    if (count) quadsDrawn_ += water.triangles / 2;
  }
}

// A square drawn whole, at the stride LevelFor picks and any coarser one (only the finest for a
// square held in part).
void WorldView::PlanSquare(const Shown& shown) {
  LodChoice choice;
  choice.distance = Nearest(shown);
  choice.level = static_cast<int>(std::min(LevelFor(shown), shown.levels.size() - 1));
  choice.levels = static_cast<int>(shown.levels.size());
  for (std::size_t l = 0; l < shown.levels.size(); ++l) {
    const Level& level = levels_[l];
    choice.quadSide[l] = level.stride * static_cast<double>(latticeStep_);
    choice.quads[l] = (l == 0 ? shown.square.triangles : level.triangles) / 2 +
                      (shown.skirted ? level.skirtTriangles / 2 : 0) +
                      (groundOnly_ ? 0 : shown.levels[l].triangles / 2);
  }
  const WorldSquare& s = shown.square;
  const glm::dvec3 half(s.halfSide, s.halfSide, 0);
  planned_.push_back({&shown, kWholeSquare, false,
                      s.offset - half + glm::dvec3(0, 0, std::min(s.lowestBlockZ, worldFloor_)),
                      s.offset + half + glm::dvec3(0, 0, s.highestBlockZ)});
  choices_.push_back(choice);
}

// A square that holds every quad is drawn at the stride its nearest point needs; one that
// holds part of them (a short file) at the finest.
std::size_t WorldView::LevelFor(const Shown& shown) const {
  if (levels_.empty() || shown.square.triangles < levels_.front().triangles) return 0;
  const int stride =
      LatticeStride(latticeStep_, std::max(Nearest(shown), 1.0), height(), latticeSide_);
  for (std::size_t level = 0; level < levels_.size(); ++level) {
    if (levels_[level].stride == stride) return level;
  }
  return 0;
}
