#pragma once
// Where a line of sight meets a ground surface as it is drawn: a lattice of corners joined into
// quads, each quad (a, b, c, d) as the two triangles (a, b, c) and (a, c, d) that OpenGL splits
// it into. The region view's ground is the lattice of its 256 x 256 blocks in scene coordinates
// (x = world x - CenterX, y = CenterY - world y, z = height - MinHeight); a coarse region of the
// world view is a sparser lattice over the same square. Casts work in double precision.

#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "geodata/geodata_state.h"

struct GroundHit {
  double t = 0;           // along the segment: 0 at its start, 1 at its end
  glm::dvec3 point{0.0};  // where it meets the ground
  int quad = 0;           // i * (n - 1) + j: the quad's place in the mesh (n = 256: i * 255 + j)
  int block = 0;          // index i * n + j of the quad's corner nearest to point
};

// Where the corners of a surface stand when they stand where they should: corner (i, j), for i
// and j in 0..n-1, at x = firstX + i * spacing, y = firstY - j * spacing. Quad (i, j) joins the
// corners (i, j), (i+1, j), (i+1, j+1), (i, j+1); quads follow one another with i outer.
struct CornerLattice {
  int cornersPerSide = kBlocksPerSide;
  double spacing = kBlockSize;
  double firstX = -kBlocksPerSide * kBlockSize / 2.0;
  double firstY = kBlocksPerSide * kBlockSize / 2.0;
};

// The surface's corners, taken once after each read (like the meshes themselves), so that a
// cast costs a walk over the quads under the segment, not a pass over all of them.
class GroundSurface {
 public:
  // The region view's ground mesh: every block's corner where the mesh builder puts it.
  explicit GroundSurface(const GeodataState& state);
  // Corners by index i * n + j; only the first heldQuads quads are drawn, and so only they can
  // be hit.
  GroundSurface(std::span<const glm::vec3> corners, const CornerLattice& lattice, int heldQuads);

  // The hit nearest to `from` on the segment from `from` to `to`; a hit at the same distance in
  // two quads goes to the quad drawn first. Nothing when the segment misses the ground.
  std::optional<GroundHit> Cast(const glm::dvec3& from, const glm::dvec3& to) const;

 private:
  struct Best;
  struct QuadCorners;
  QuadCorners CornersOf(int quad) const;
  double LatticeX(int i) const;
  double LatticeY(int j) const;
  void TestQuad(int quad, const glm::dvec3& from, const glm::dvec3& to, Best& best) const;
  void CastOverGrid(const glm::dvec3& from, const glm::dvec3& to, Best& best) const;

  CornerLattice lattice_;
  int quadsPerSide_ = 0;
  std::vector<glm::vec3> corners_;
  // A quad is regular when its corners sit on the lattice, as every block the last file wrote
  // does in the region view; the walk over the grid relies on that. The rest (blocks a shorter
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

// Narrows [t0, t1] to where from + t * d lies inside the box from low to high; false when
// nothing is left.
bool ClipToBox(const glm::dvec3& from, const glm::dvec3& d, const glm::dvec3& low,
               const glm::dvec3& high, double& t0, double& t1);

// Where the segment from `from` to `to` meets triangle (a, b, c), edges included (with a
// margin of 1e-9 of the triangle, so that no line of sight slips between two triangles that
// share an edge): the fraction of the segment. Nothing when it misses or runs parallel to the
// triangle's plane.
std::optional<double> SegmentHitsTriangle(const glm::dvec3& from, const glm::dvec3& to,
                                          const glm::dvec3& a, const glm::dvec3& b,
                                          const glm::dvec3& c);
