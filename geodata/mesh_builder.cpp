#include "geodata/mesh_builder.h"

#include <array>
#include <cmath>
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

// The one normal computation, shared by the separate step and the one-pass terrain build so
// both give the same bits.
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

inline const TColour& GroundColour(const TBlockRecord& record) {
  switch (record.BlockType) {
    case 0x0000:  // flat: submerged when not above its water level
      return record.Height > record.WaterLevel ? kLandGreen : kWaterColour;
    case 0x0040:
      return kBrown;
    default:
      return kYellow;
  }
}

// Writes the colour and position of the block's vertex; texture coordinate and normal are left
// as they are (zero in a fresh vertex).
inline void WriteBlockVertex(TMeshVertex& v, const GeodataState& state, const TBlockRecord& record,
                             bool water) {
  SetColour(v, water ? kWaterColour : GroundColour(record));
  v.x = record.X - state.CenterX;
  v.y = state.CenterY - record.Y;
  v.z = (water ? record.WaterLevel : record.Height) - state.MinHeight;
}

inline const TBlockRecord& Block(const GeodataState& state, int i, int j) {
  return state.BlockGrid[i * kBlocksPerSide + j];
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

void BuildTerrainMesh(const GeodataState& state, bool water, TerrainVertices out) {
  // The block vertices of columns i and i + 1. Each block's vertex is made once and copied into
  // the up to four quads it is a corner of; the copies then only take their quad's normal.
  using Column = std::array<TMeshVertex, kBlocksPerSide>;
  Column columns[2]{};
  const auto makeColumn = [&](Column& column, int i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      WriteBlockVertex(column[j], state, Block(state, i, j), water);
  };
  makeColumn(columns[0], 0);
  TMeshVertex* quad = out.data();
  for (int i = 0; i < kTerrainQuadsPerSide; ++i) {
    const Column& near = columns[i & 1];
    Column& far = columns[(i + 1) & 1];
    makeColumn(far, i + 1);
    for (int j = 0; j < kTerrainQuadsPerSide; ++j, quad += 4) {
      const Vec3 n = ClockwiseNormal(near[j], far[j], far[j + 1]);
      quad[0] = near[j];
      quad[1] = far[j];
      quad[2] = far[j + 1];
      quad[3] = near[j + 1];
      for (int k = 0; k < 4; ++k)
        SetNormal(quad[k], n);
    }
  }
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
