#include "scene/world_view.h"

#include "scene/world_lod.h"
#include "world/lod_selection.h"

// A square that holds every quad and has a file is drawn chunk by chunk where its coarsest
// chunks' quads would show wider than kMostQuadPixels at its nearest point (so that some chunk
// may be drawn finer than the coarse mesh), or everywhere at full resolution.
bool WorldView::DrawnInChunks(const Shown& shown) const {
  const WorldSquare& square = shown.square;
  if (!chunkService_ || square.path.empty() || square.triangles < levels_.front().triangles)
    return false;
  return fullResolution_ || ShowsWider(ChunkStep(kCoarsestChunkLevel) * kBlockSize, Nearest(shown));
}

// Whether quads `quadSide` units wide show wider than kMostQuadPixels `distance` units away.
bool WorldView::ShowsWider(double quadSide, double distance) const {
  return quadSide * pixelsPerUnitAtOne_ > kMostQuadPixels * distance;
}

// The distance from the camera to the square's box, ground and water.
double WorldView::Nearest(const Shown& shown) const {
  const WorldSquare& square = shown.square;
  const glm::dvec3 half(square.halfSide, square.halfSide, 0);
  return DrawnDistance(square.offset - half + glm::dvec3(0, 0, square.lowestZ),
                       square.offset + half + glm::dvec3(0, 0, square.highestZ));
}

double WorldView::DrawnDistance(const glm::dvec3& low, const glm::dvec3& high) const {
  const glm::dvec3 drawn(1, 1, exaggeration_);
  return DistanceToBox(frame_.cameraPosition * drawn, low * drawn, high * drawn);
}

bool WorldView::OutsideView(const glm::dvec3& low, const glm::dvec3& high) const {
  return BoxOutsideView(clip_, low, high);
}
