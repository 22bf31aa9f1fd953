#pragma once
// Where a line of sight meets the ground surface as the ground mesh draws it: each quad
// (a, b, c, d) of the mesh builder as the two triangles (a, b, c) and (a, c, d) that OpenGL
// splits it into. Scene coordinates throughout (x = world x - CenterX, y = CenterY - world y,
// z = height - MinHeight), in double precision.

#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "geodata/geodata_state.h"

struct GroundHit {
  double t = 0;           // along the segment: 0 at its start, 1 at its end
  glm::dvec3 point{0.0};  // where it meets the ground
  int quad = 0;           // i * 255 + j: the quad's place in the mesh
  int block = 0;          // grid index of the quad's corner nearest to point
};

// The ground mesh's corners, taken once after each read (like the meshes themselves), so that
// a cast costs a walk over the quads under the segment, not a pass over all of them.
class GroundSurface {
 public:
  explicit GroundSurface(const GeodataState& state);

  // The hit nearest to `from` on the segment from `from` to `to`; a hit at the same distance in
  // two quads goes to the quad drawn first. Nothing when the segment misses the ground.
  std::optional<GroundHit> Cast(const glm::dvec3& from, const glm::dvec3& to) const;

 private:
  struct Best;
  void TestQuad(int quad, const glm::dvec3& from, const glm::dvec3& to, Best& best) const;
  void CastOverGrid(const glm::dvec3& from, const glm::dvec3& to, Best& best) const;

  // Block corners where the mesh builder puts them, by grid index.
  std::vector<glm::vec3> corners_;
  // A quad is regular when its corners sit on the region's 128-unit lattice, as every block
  // the last file wrote does; the walk over the grid relies on that. The rest (blocks a shorter
  // file left from an earlier one) are tested one by one, inside their bounding boxes.
  std::vector<bool> regular_;
  struct Box {
    int quad;
    glm::vec3 low, high;
  };
  std::vector<Box> irregular_;
  float lowestZ_ = 0, highestZ_ = 0;  // over the regular quads' corners
  bool anyRegular_ = false;
};

// Where the segment from `from` to `to` meets triangle (a, b, c), edges included (with a
// margin of 1e-9 of the triangle, so that no line of sight slips between two triangles that
// share an edge): the fraction of the segment. Nothing when it misses or runs parallel to the
// triangle's plane.
std::optional<double> SegmentHitsTriangle(const glm::dvec3& from, const glm::dvec3& to,
                                          const glm::dvec3& a, const glm::dvec3& b,
                                          const glm::dvec3& c);
