/*
 * Builds the index lists and extra vertices for drawing square lattices at several coarsenesses.
 * One function picks a stride from the size quads have on screen, and others turn a stride into
 * surface and skirt triangles over vertices that stay the same. The skirt functions depend on each
 * other's layout: the order in which sides, tops, bottoms and inner lines are written is the order
 * the triangle functions compute indices from. Indices have 16 bits, so the vertices they number
 * must fit in 65536.
 */
#include "scene/world_lod.h"

#include <algorithm>

namespace {

// Units seen up the view per unit of distance: 0.5 each way at the near plane of 0.755906.
constexpr double kViewHeightPerDistance = 1.0 / 0.755906;

}  // namespace

// With n = 5 and stride 2 there are four quads; the first gives 0, 10, 12 and 0, 12, 2.
std::vector<std::uint16_t> LatticeTriangles(int n, int stride) {
  std::vector<std::uint16_t> indices;
  const auto at = [n](int a, int b) { return static_cast<std::uint16_t>(a * n + b); };
  const int s = stride;
  for (int a = 0; a + s < n; a += s) {
    for (int b = 0; b + s < n; b += s) {
      for (const std::uint16_t corner :
           {at(a, b), at(a + s, b), at(a + s, b + s), at(a, b), at(a + s, b + s), at(a, b + s)})
        indices.push_back(corner);
    }
  }
  return indices;
}

int LatticeStride(double step, double distance, int viewHeight, int n) {
  const double pixelsPerUnit = viewHeight / (kViewHeightPerDistance * distance);
  int chosen = 1;
  for (const int stride : kLatticeStrides) {
    // Strides ascend, so the first that fails ends the search. With 1.5 pixels per lattice step,
    // strides 1 and 2 show 1.5 and 3 pixels wide, 4 would show 6, and 2 is chosen.
    if (stride > n - 1 || stride * step * pixelsPerUnit > kMostQuadPixels) break;
    chosen = stride;
  }
  return chosen;
}

std::vector<std::uint16_t> WaterShowing(std::span<const std::uint16_t> triangles,
                                        std::span<const TMeshVertex> ground,
                                        std::span<const TMeshVertex> water) {
  std::vector<std::uint16_t> showing;
  for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
    const auto corners = triangles.subspan(t, 3);
    // One index reads both spans, so water and ground must number their vertices alike.
    const bool above = std::any_of(corners.begin(), corners.end(),
                                   [&](std::uint16_t v) { return water[v].z >= ground[v].z; });
    if (above) showing.insert(showing.end(), corners.begin(), corners.end());
  }
  return showing;
}

std::vector<TMeshVertex> LatticeSides(std::span<const TMeshVertex> lattice, int n) {
  std::vector<TMeshVertex> sides;
  sides.reserve(4 * static_cast<std::size_t>(n));
  for (int side = 0; side < 4; ++side) {
    for (int k = 0; k < n; ++k) {
      // Sides 0 and 1 fix a, sides 2 and 3 fix b. Each lattice corner is listed in two sides,
      // which keeps every side a run of n entries, with entry k at side * n + k.
      const int a = side == 0 ? 0 : side == 1 ? n - 1 : k;
      const int b = side == 2 ? 0 : side == 3 ? n - 1 : k;
      sides.push_back(lattice[static_cast<std::size_t>(a * n + b)]);
    }
  }
  return sides;
}

std::vector<TMeshVertex> SkirtVertices(std::span<const TMeshVertex> sides, int n,
                                       const BorderFloors& floors) {
  // Must stay in the side order of LatticeSides, since k / n below picks the floor.
  const std::optional<float> sideFloors[] = {floors.firstX, floors.lastX, floors.firstY,
                                             floors.lastY};
  std::vector<TMeshVertex> skirt;
  skirt.reserve(2 * sides.size());
  for (std::size_t k = 0; k < sides.size(); ++k) {
    TMeshVertex bottom = sides[k];
    // The minimum keeps a floor that lies above the vertex from raising the skirt's bottom over
    // its top.
    if (const std::optional<float>& floor = sideFloors[k / static_cast<std::size_t>(n)])
      bottom.z = std::min(bottom.z, *floor);
    skirt.push_back(sides[k]);
    skirt.push_back(bottom);
  }
  return skirt;
}

std::vector<std::uint16_t> SkirtTriangles(int n, int stride) {
  std::vector<std::uint16_t> triangles;
  for (int side = 0; side < 4; ++side) {
    for (int k = 0; k + stride < n; k += stride) {
      // Tops have even indices, each followed by its bottom. For n = 5, stride 2, side 1 and k =
      // 2, top is 14 and next is 18, giving 14, 18, 19 and 14, 19, 15.
      const auto top = static_cast<std::uint16_t>(2 * (side * n + k));
      const auto next = static_cast<std::uint16_t>(2 * (side * n + k + stride));
      for (const std::uint16_t v : {top, next, std::uint16_t(next + 1), top,
                                    std::uint16_t(next + 1), std::uint16_t(top + 1)})
        triangles.push_back(v);
    }
  }
  return triangles;
}

std::vector<TMeshVertex> PartSkirtBottoms(std::span<const TMeshVertex> lattice, int n, int part,
                                          float floor) {
  std::vector<TMeshVertex> bottoms;
  for (int axis = 0; axis < 2; ++axis) {
    // Starts at `part` and stops before n - 1, as the outer lines get their bottoms from
    // SkirtVertices.
    for (int line = part; line < n - 1; line += part) {
      for (int k = 0; k < n; ++k) {
        TMeshVertex bottom =
            lattice[static_cast<std::size_t>(axis == 0 ? line * n + k : k * n + line)];
        bottom.z = std::min(bottom.z, floor);
        bottoms.push_back(bottom);
      }
    }
  }
  return bottoms;
}

std::vector<std::uint16_t> PartSkirtTriangles(int n, int part, int firstA, int firstB, int sides,
                                              int bottoms) {
  const int innerLines = (n - 1) / part - 1;
  std::vector<std::uint16_t> triangles;
  // The edge along lattice line `line` across `axis` (0: a fixed, 1: b fixed) from k = first.
  const auto hang = [&](int axis, int line, int first) {
    for (int k = first; k < first + part; ++k) {
      int top = 0, next = 0, bottom = 0, nextBottom = 0;
      if (line == 0 || line == n - 1) {  // on a side: SkirtVertices' tops and bottoms
        // Gives 0 to 3 in LatticeSides' order: a = 0, a = n - 1, b = 0, b = n - 1.
        const int side = 2 * axis + (line == 0 ? 0 : 1);
        top = sides + 2 * (side * n + k);
        next = top + 2;
        bottom = top + 1;
        nextBottom = next + 1;
      } else {
        // Inner tops are the lattice's own vertices, numbered from 0; along the edge the index
        // grows by 1 when a is fixed and by n when b is.
        top = axis == 0 ? line * n + k : k * n + line;
        next = axis == 0 ? top + 1 : top + n;
        bottom = bottoms + (axis * innerLines + line / part - 1) * n + k;
        nextBottom = bottom + 1;
      }
      for (const int v : {top, next, nextBottom, top, nextBottom, bottom})
        triangles.push_back(static_cast<std::uint16_t>(v));
    }
  };
  // The second argument is the fixed line, the third where the run along the other axis begins.
  hang(0, firstA, firstB);
  hang(0, firstA + part, firstB);
  hang(1, firstB, firstA);
  hang(1, firstB + part, firstA);
  return triangles;
}
