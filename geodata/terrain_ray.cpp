#include "geodata/terrain_ray.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "geodata/mesh_builder.h"

namespace {

// Boxes are widened by this many units before a segment is clipped to them, so that rounding
// in the clip never drops a hit on a box face: the triangle test has the last word.
constexpr double kBoxMargin = 1;
// Barycentric slack at a triangle's edges: rounding must not let a line of sight through the
// seam between two triangles that share an edge.
constexpr double kEdgeSlack = 1e-9;

bool Degenerate(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c) {
  const glm::dvec3 n = glm::cross(b - a, c - a);
  return n.x == 0 && n.y == 0 && n.z == 0;
}

}  // namespace

bool ClipToBox(const glm::dvec3& from, const glm::dvec3& d, const glm::dvec3& low,
               const glm::dvec3& high, double& t0, double& t1) {
  for (int axis = 0; axis < 3; ++axis) {
    if (d[axis] == 0) {
      if (from[axis] < low[axis] || from[axis] > high[axis]) return false;
      continue;
    }
    double enter = (low[axis] - from[axis]) / d[axis];
    double leave = (high[axis] - from[axis]) / d[axis];
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    if (t0 > t1) return false;
  }
  return true;
}

std::optional<double> SegmentHitsTriangle(const glm::dvec3& from, const glm::dvec3& to,
                                          const glm::dvec3& a, const glm::dvec3& b,
                                          const glm::dvec3& c) {
  // Moller-Trumbore, both faces.
  const glm::dvec3 d = to - from;
  const glm::dvec3 e1 = b - a, e2 = c - a;
  const glm::dvec3 p = glm::cross(d, e2);
  const double det = glm::dot(e1, p);
  if (det == 0) return std::nullopt;
  const double inverse = 1 / det;
  const glm::dvec3 s = from - a;
  const double u = glm::dot(s, p) * inverse;
  if (u < -kEdgeSlack || u > 1 + kEdgeSlack) return std::nullopt;
  const glm::dvec3 q = glm::cross(s, e1);
  const double v = glm::dot(d, q) * inverse;
  if (v < -kEdgeSlack || u + v > 1 + kEdgeSlack) return std::nullopt;
  const double t = glm::dot(e2, q) * inverse;
  if (t < 0 || t > 1) return std::nullopt;
  return t;
}

struct GroundSurface::Best {
  double t = std::numeric_limits<double>::infinity();
  int quad = -1;
  // Nearer first; at the same distance, the quad drawn first.
  bool Takes(double candidate, int candidateQuad) const {
    return candidate < t || (candidate == t && candidateQuad < quad);
  }
};

// The grid indexes of a quad's corners a, b, c, d in the mesh builder's order.
struct GroundSurface::QuadCorners {
  int k[4];
};

GroundSurface::QuadCorners GroundSurface::CornersOf(int quad) const {
  const int n = lattice_.cornersPerSide;
  const int i = quad / quadsPerSide_, j = quad % quadsPerSide_;
  const int a = i * n + j;
  return {{a, a + n, a + n + 1, a + 1}};
}

double GroundSurface::LatticeX(int i) const {
  return lattice_.firstX + i * lattice_.spacing;
}

double GroundSurface::LatticeY(int j) const {
  return lattice_.firstY - j * lattice_.spacing;
}

namespace {

std::vector<glm::vec3> RegionCorners(const GeodataState& state) {
  std::vector<glm::vec3> corners(kBlockCount);
  for (int k = 0; k < kBlockCount; ++k) {
    const TMeshVertex v = MakeBlockVertex(state, state.BlockGrid[k], false);
    corners[k] = {v.x, v.y, v.z};
  }
  return corners;
}

}  // namespace

GroundSurface::GroundSurface(const GeodataState& state)
    : GroundSurface(RegionCorners(state), CornerLattice{}, kTerrainQuads) {}

GroundSurface::GroundSurface(std::span<const glm::vec3> corners, const CornerLattice& lattice,
                             int heldQuads)
    : lattice_(lattice),
      quadsPerSide_(lattice.cornersPerSide - 1),
      corners_(corners.begin(), corners.end()),
      regular_(quadsPerSide_ * quadsPerSide_) {
  const int n = lattice.cornersPerSide;
  std::vector<bool> onLattice(corners_.size());
  for (int k = 0; k < n * n; ++k)
    onLattice[k] = corners_[k].x == LatticeX(k / n) && corners_[k].y == LatticeY(k % n);
  lowestZ_ = std::numeric_limits<float>::max();
  highestZ_ = std::numeric_limits<float>::lowest();
  for (int quad = 0; quad < heldQuads; ++quad) {
    const QuadCorners q = CornersOf(quad);
    regular_[quad] =
        std::all_of(std::begin(q.k), std::end(q.k), [&](int k) { return onLattice[k]; });
    glm::vec3 low = corners_[q.k[0]], high = low;
    for (const int k : q.k) {
      low = glm::min(low, corners_[k]);
      high = glm::max(high, corners_[k]);
    }
    if (regular_[quad]) {
      anyRegular_ = true;
      lowestZ_ = std::min(lowestZ_, low.z);
      highestZ_ = std::max(highestZ_, high.z);
      continue;
    }
    const glm::dvec3 a(corners_[q.k[0]]), b(corners_[q.k[1]]), c(corners_[q.k[2]]),
        d(corners_[q.k[3]]);
    if (Degenerate(a, b, c) && Degenerate(a, c, d)) continue;  // no segment can meet it
    irregular_.push_back({quad, low, high});
  }
}

void GroundSurface::TestQuad(int quad, const glm::dvec3& from, const glm::dvec3& to,
                             Best& best) const {
  const QuadCorners q = CornersOf(quad);
  const glm::dvec3 a(corners_[q.k[0]]), b(corners_[q.k[1]]), c(corners_[q.k[2]]),
      d(corners_[q.k[3]]);
  for (const std::optional<double> t :
       {SegmentHitsTriangle(from, to, a, b, c), SegmentHitsTriangle(from, to, a, c, d)}) {
    if (t && best.Takes(*t, quad)) best = {*t, quad};
  }
}

// A walk over the lattice cells under the segment, in the order the segment crosses them,
// stopping at the first cell whose hit lies before the segment leaves it.
void GroundSurface::CastOverGrid(const glm::dvec3& from, const glm::dvec3& to, Best& best) const {
  const glm::dvec3 d = to - from;
  double t0 = 0, t1 = 1;
  const glm::dvec3 low(LatticeX(0) - kBoxMargin, LatticeY(quadsPerSide_) - kBoxMargin,
                       lowestZ_ - kBoxMargin);
  const glm::dvec3 high(LatticeX(quadsPerSide_) + kBoxMargin, LatticeY(0) + kBoxMargin,
                        highestZ_ + kBoxMargin);
  if (!ClipToBox(from, d, low, high, t0, t1)) return;

  // Cell coordinates: u = i and v = j at a block's corner, growing with the cell indexes.
  const double spacing = lattice_.spacing;
  const double u0 = (from.x - lattice_.firstX) / spacing, du = d.x / spacing;
  const double v0 = (lattice_.firstY - from.y) / spacing, dv = -d.y / spacing;
  const int last = quadsPerSide_ - 1;
  const auto cell = [last](double coordinate) {
    return std::clamp(static_cast<int>(std::floor(coordinate)), 0, last);
  };
  int i = cell(u0 + t0 * du), j = cell(v0 + t0 * dv);
  const int stepI = du > 0 ? 1 : -1, stepJ = dv > 0 ? 1 : -1;
  // Where the segment crosses the cell's next side in each direction.
  const auto crossing = [](int index, int step, double start, double delta) {
    if (delta == 0) return std::numeric_limits<double>::infinity();
    return (index + (step > 0 ? 1 : 0) - start) / delta;
  };
  double nextI = crossing(i, stepI, u0, du), nextJ = crossing(j, stepJ, v0, dv);
  while (true) {
    if (regular_[i * quadsPerSide_ + j]) TestQuad(i * quadsPerSide_ + j, from, to, best);
    const double leave = std::min({nextI, nextJ, t1});
    if (best.t < leave || leave >= t1) return;
    if (nextI <= nextJ) {
      i += stepI;
      nextI = crossing(i, stepI, u0, du);
    } else {
      j += stepJ;
      nextJ = crossing(j, stepJ, v0, dv);
    }
    if (i < 0 || i > last || j < 0 || j > last) return;
  }
}

std::optional<GroundHit> GroundSurface::Cast(const glm::dvec3& from, const glm::dvec3& to) const {
  Best best;
  const glm::dvec3 d = to - from;
  for (const Box& box : irregular_) {
    double t0 = 0, t1 = 1;
    const glm::dvec3 margin(kBoxMargin);
    if (ClipToBox(from, d, glm::dvec3(box.low) - margin, glm::dvec3(box.high) + margin, t0, t1))
      TestQuad(box.quad, from, to, best);
  }
  if (anyRegular_) CastOverGrid(from, to, best);
  if (best.quad < 0) return std::nullopt;

  GroundHit hit;
  hit.t = best.t;
  hit.point = from + best.t * d;
  hit.quad = best.quad;
  // The nearest corner in space; at equal distance, the first in the quad's order.
  double nearest = std::numeric_limits<double>::infinity();
  for (const int k : CornersOf(best.quad).k) {
    const glm::dvec3 offset = glm::dvec3(corners_[k]) - hit.point;
    const double squared = glm::dot(offset, offset);
    if (squared < nearest) {
      nearest = squared;
      hit.block = k;
    }
  }
  return hit;
}
