#pragma once
// One square of the world as the world view draws it: its ground and water as indexed triangles
// over the view's shared index list, made from the region's summary when drawn, placed in the
// world by an offset.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "world/coarse_mesh.h"
#include "world/file_identity.h"

struct WorldSquare {
  enum class Mark : std::uint8_t {
    None,      // a grey border
    Messages,  // read with messages: a red border
    Broken,    // nothing to draw from: a red square
  };
  // The region's summary, whose ground and water (CoarseVertices) stand in the square's own
  // frame; the first `triangles` triangles of the view's index list are drawn of each. None: no
  // ground.
  std::shared_ptr<const CoarseRegion> coarse;
  int triangles = 0;
  glm::dvec3 offset{0.0};  // added to every point of the square's own frame
  float halfSide = 0;      // the square spans -halfSide..halfSide in x and y of its own frame
  // The lowest and highest z of its drawn ground and water.
  float lowestZ = 0;
  float highestZ = 0;
  Mark mark = Mark::None;
  std::string label;  // "xx_yy", shown where it is readable
  float centreZ = 0;  // the ground's height at the square's centre, where its label stands
  // The ground's heights along the border, kBorderPoints a side evenly from corner to corner, the
  // sides in the order of the corners (-h,-h), (h,-h), (h,h), (-h,h); empty: the border lies at
  // height 0.
  static constexpr int kBorderPoints = 65;
  std::vector<float> borderHeights;
  // The region's file, read again for the chunks drawn near the camera; empty: always coarse.
  std::string path;
  // The file as it was read for the square: chunks are built only from the same file.
  std::optional<FileIdentity> identity{};
  // The lowest ground or water of its stored blocks: skirts along a side it shares with another
  // square hang down to the lower of the two squares' lowest.
  float lowestBlockZ = 0;
  // The highest ground or water of its stored blocks: with lowestBlockZ, the box that culls the
  // square and its chunks, which no block of any level rises above.
  float highestBlockZ = 0;
  // The file's lowest stored height: the region view's scene, whose light stands kLightHeight
  // above the region's centre, has z = height - minHeight.
  float minHeight = 0;
};

// The place of a square in the world's grid of squares. Centres stand on whole or half multiples
// of the side (a world an even number of squares across has its centre on a border), so they
// are rounded one way, never away from zero.
inline std::pair<long long, long long> GridPlace(const WorldSquare& square) {
  const double side = 2.0 * square.halfSide;
  return {static_cast<long long>(std::floor(square.offset.x / side + 0.5)),
          static_cast<long long>(std::floor(square.offset.y / side + 0.5))};
}
