#include "geodata/mesh_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct Vec3 {
  float x, y, z;
};

inline Vec3 PositionOf(const TMeshVertex& v) {
  return {v.x, v.y, v.z};
}
inline Vec3 operator-(const Vec3& p, const Vec3& q) {
  return {p.x - q.x, p.y - q.y, p.z - q.z};
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit length in single precision; a zero vector (a degenerate quad) gives (0, 0, 1).
inline Vec3 UnitOrUp(const Vec3& n) {
  const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
  if (squared == 0.0f) return {0.0f, 0.0f, 1.0f};
  const float inverse = 1.0f / std::sqrt(squared);
  return {n.x * inverse, n.y * inverse, n.z * inverse};
}

// The separate normal step. BuildQuadRow repeats the clockwise one, operation for operation.
inline Vec3 ClockwiseNormal(const TMeshVertex& a, const TMeshVertex& b, const TMeshVertex& c) {
  const Vec3 pc = PositionOf(c);
  return UnitOrUp(Cross(PositionOf(b) - pc, PositionOf(a) - pc));
}
inline Vec3 CounterClockwiseNormal(const TMeshVertex& a, const TMeshVertex& b,
                                   const TMeshVertex& c) {
  const Vec3 pa = PositionOf(a);
  return UnitOrUp(Cross(PositionOf(b) - pa, PositionOf(c) - pa));
}

inline void SetNormal(TMeshVertex& v, const Vec3& n) {
  v.nx = n.x;
  v.ny = n.y;
  v.nz = n.z;
}

inline void SetColour(TMeshVertex& v, const TColour& c) {
  static_assert(sizeof(TColour) == 4 * sizeof(float));
  std::memcpy(&v.r, &c, sizeof c);  // r, g, b, a follow one another in both
}

// Writes the colour and position of the block's vertex; texture coordinate and normal are left
// as they are (zero in a fresh vertex).
inline void WriteBlockVertex(TMeshVertex& v, const GeodataState& state, const TBlockRecord& record,
                             bool water) {
  SetColour(v, kBlockColours[ColourIndex(record, water)]);
  v.x = record.X - state.CenterX;
  v.y = state.CenterY - record.Y;
  v.z = (water ? record.WaterLevel : record.Height) - state.MinHeight;
}

inline const TBlockRecord& Block(const GeodataState& state, int i, int j) {
  return state.BlockGrid[i * kBlocksPerSide + j];
}

// Four 32-bit lanes, a third of a vertex (a GCC and Clang vector extension): a vertex is written
// as three whole stores, its normal merged in by a bitwise or into lanes that hold +0.0.
using Lanes = std::uint32_t __attribute__((vector_size(16)));
using VertexLanes = std::array<Lanes, 3>;
static_assert(sizeof(VertexLanes) == sizeof(TMeshVertex));

inline std::uint32_t Bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

// The first two thirds of a vertex of each of kBlockColours, normal zero.
struct ColourLanes {
  Lanes first, second;
};
ColourLanes LanesOf(const TColour& c) {
  return {Lanes{0, 0, Bits(c.r), Bits(c.g)}, Lanes{Bits(c.b), Bits(c.a), 0, 0}};
}
const std::array<ColourLanes, 4> kColourLanes = {
    LanesOf(kBlockColours[0]), LanesOf(kBlockColours[1]), LanesOf(kBlockColours[2]),
    LanesOf(kBlockColours[3])};

// The block vertices of one grid column (fixed i) over the blocks j in [from, to]: each one's
// colour and its last third (position, normal zero), and the positions once more apart, so a
// row's normals are computed many at a time.
struct BlockColumn {
  std::array<Lanes, kBlocksPerSide> position;
  std::array<std::uint8_t, kBlocksPerSide> colour;
  std::array<float, kBlocksPerSide> x, y, z;
  int i = -1, from = 0, to = -1;

  bool Holds(int column, int first, int last) const {
    return i == column && from <= first && last <= to;
  }
  void Fill(const GeodataState& state, bool water, int column, int first, int last) {
    const float centerX = state.CenterX, centerY = state.CenterY, minHeight = state.MinHeight;
    for (int j = first; j <= last; ++j) {
      const TBlockRecord& record = Block(state, column, j);
      const float px = record.X - centerX, py = centerY - record.Y;
      const float pz = (water ? record.WaterLevel : record.Height) - minHeight;
      position[j] = Lanes{0, Bits(px), Bits(py), Bits(pz)};
      colour[j] = ColourIndex(record, water);
      x[j] = px;
      y[j] = py;
      z[j] = pz;
    }
    i = column;
    from = first;
    to = last;
  }
};

// Block j's vertex with the quad's normal, whose bits are in lanes that hold +0.0 otherwise.
inline void WriteVertex(TMeshVertex& out, const BlockColumn& column, int j, Lanes normalSecond,
                        Lanes normalThird) {
  const ColourLanes& colour = kColourLanes[column.colour[j]];
  const VertexLanes v = {colour.first, colour.second | normalSecond,
                         column.position[j] | normalThird};
  std::memcpy(static_cast<void*>(&out), &v, sizeof out);
}

// Quads (i, j) for j in [from, to) between the near column i and the far column i + 1: first
// their normals, as ClockwiseNormal gives them (the same operations in the same order, so the
// same bits), in a loop the compiler vectorises; then their vertices. Returns the end of them.
TMeshVertex* BuildQuadRow(const BlockColumn& near, const BlockColumn& far, int from, int to,
                          TMeshVertex* out) {
  std::array<float, kTerrainQuadsPerSide> nx, ny, nz;
  const float *ax = near.x.data(), *ay = near.y.data(), *az = near.z.data();
  const float *bx = far.x.data(), *by = far.y.data(), *bz = far.z.data();
  for (int j = from; j < to; ++j) {
    const float ux = bx[j] - bx[j + 1], uy = by[j] - by[j + 1], uz = bz[j] - bz[j + 1];
    const float vx = ax[j] - bx[j + 1], vy = ay[j] - by[j + 1], vz = az[j] - bz[j + 1];
    const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    const float squared = cx * cx + cy * cy + cz * cz;
    // Computed for degenerate quads too, and then replaced: a loop without branches.
    const float inverse = 1.0f / std::sqrt(squared);
    const float unitX = cx * inverse, unitY = cy * inverse, unitZ = cz * inverse;
    const bool degenerate = squared == 0.0f;
    nx[j] = degenerate ? 0.0f : unitX;
    ny[j] = degenerate ? 0.0f : unitY;
    nz[j] = degenerate ? 1.0f : unitZ;
  }
  for (int j = from; j < to; ++j, out += 4) {
    // nx, ny, nz are the vertex's floats 6, 7 and 8.
    const Lanes second{0, 0, Bits(nx[j]), Bits(ny[j])}, third{Bits(nz[j]), 0, 0, 0};
    WriteVertex(out[0], near, j, second, third);
    WriteVertex(out[1], far, j, second, third);
    WriteVertex(out[2], far, j + 1, second, third);
    WriteVertex(out[3], near, j + 1, second, third);
  }
  return out;
}

}  // namespace

TMeshVertex MakeBlockVertex(const GeodataState& state, const TBlockRecord& record, bool water) {
  TMeshVertex v;
  WriteBlockVertex(v, state, record, water);
  return v;
}

void AddBlockQuad(std::span<TMeshVertex, 4> out, const GeodataState& state, int i, int j,
                  bool water) {
  out[0] = MakeBlockVertex(state, Block(state, i, j), water);
  out[1] = MakeBlockVertex(state, Block(state, i + 1, j), water);
  out[2] = MakeBlockVertex(state, Block(state, i + 1, j + 1), water);
  out[3] = MakeBlockVertex(state, Block(state, i, j + 1), water);
}

void AddQuad(std::span<TMeshVertex, 4> out, float X1, float Y1, float X2, float Y2, float Z1,
             float Z2, float Z3, float Z4, const TColour& C1, const TColour& C2, const TColour& C3,
             const TColour& C4) {
  const float xs[4] = {X1, X2, X2, X1};
  const float ys[4] = {Y1, Y1, Y2, Y2};
  const float zs[4] = {Z1, Z2, Z3, Z4};
  const TColour* colours[4] = {&C1, &C2, &C3, &C4};
  for (int k = 0; k < 4; ++k) {
    TMeshVertex v;
    SetColour(v, *colours[k]);
    v.x = xs[k];
    v.y = ys[k];
    v.z = zs[k];
    out[k] = v;
  }
}

void ComputeFacetNormals(std::span<TMeshVertex> mesh, Winding winding) {
  for (std::size_t q = 0; q + 4 <= mesh.size(); q += 4) {
    const Vec3 n = winding == Winding::Clockwise
                       ? ClockwiseNormal(mesh[q], mesh[q + 1], mesh[q + 2])
                       : CounterClockwiseNormal(mesh[q], mesh[q + 1], mesh[q + 2]);
    for (std::size_t k = q; k < q + 4; ++k)
      SetNormal(mesh[k], n);
  }
}

void BuildTerrainQuads(const GeodataState& state, bool water, int firstQuad,
                       std::span<TMeshVertex> out) {
  // Row by row of quads (fixed i). The far column of one row is the near column of the next, so
  // in a run of whole rows each block's vertex is made once.
  BlockColumn columns[2];
  TMeshVertex* quad = out.data();
  const int endQuad = firstQuad + static_cast<int>(out.size() / 4);
  for (int q = firstQuad; q < endQuad;) {
    const int i = q / kTerrainQuadsPerSide, from = q % kTerrainQuadsPerSide;
    const int to = std::min(kTerrainQuadsPerSide, from + (endQuad - q));
    BlockColumn& near = columns[i & 1];
    BlockColumn& far = columns[(i + 1) & 1];
    if (!near.Holds(i, from, to)) near.Fill(state, water, i, from, to);
    far.Fill(state, water, i + 1, from, to);
    quad = BuildQuadRow(near, far, from, to, quad);
    q += to - from;
  }
}

void BuildTerrainMesh(const GeodataState& state, bool water, TerrainVertices out) {
  BuildTerrainQuads(state, water, 0, out);
}

std::vector<TMeshVertex> BuildTerrainMesh(const GeodataState& state, bool water) {
  std::vector<TMeshVertex> mesh(kTerrainVertices);
  BuildTerrainMesh(state, water, TerrainVertices(mesh.data(), mesh.size()));
  return mesh;
}

std::vector<TMeshVertex> MakePlaceholderSquare() {
  std::vector<TMeshVertex> square(4);
  AddQuad(std::span<TMeshVertex, 4>(square.data(), 4), -16384, -16384, 16384, 16384, 0, 0, 0, 0,
          kLandGreen, kLandGreen, kBlue, kBlue);
  ComputeFacetNormals(square, Winding::CounterClockwise);
  return square;
}
