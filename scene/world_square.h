#pragma once
// One square of the world as the world view draws it: its ground and water as indexed triangles
// over the view's shared index list, placed in the world by an offset.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "geodata/mesh_vertex.h"
#include "world/file_identity.h"

struct WorldSquare {
  enum class Mark : std::uint8_t {
    None,      // a grey border
    Messages,  // read with messages: a red border
    Broken,    // nothing to draw from: a red square
  };
  // Vertices with normals, in the square's own frame; the first `triangles` triangles of the
  // view's index list are drawn of each.
  std::vector<TMeshVertex> ground;
  std::vector<TMeshVertex> water;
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
