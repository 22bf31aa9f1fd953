#include "geodata/mesh_builder.h"

#include <cmath>

namespace {

struct Vec3 {
  float x, y, z;
};

Vec3 PositionOf(const TMeshVertex& v) {
  return {v.x, v.y, v.z};
}
Vec3 operator-(const Vec3& p, const Vec3& q) {
  return {p.x - q.x, p.y - q.y, p.z - q.z};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The one normal computation, shared by the separate step and the one-pass terrain build so
// both give the same bits.
Vec3 FacetNormal(const TMeshVertex& a, const TMeshVertex& b, const TMeshVertex& c,
                 Winding winding) {
  const Vec3 pa = PositionOf(a), pb = PositionOf(b), pc = PositionOf(c);
  const Vec3 n = winding == Winding::Clockwise ? Cross(pb - pc, pa - pc) : Cross(pb - pa, pc - pa);
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length == 0.0f) return {0.0f, 0.0f, 1.0f};  // first three corners on one line
  return {n.x / length, n.y / length, n.z / length};
}

void SetNormal(TMeshVertex& v, const Vec3& n) {
  v.nx = n.x;
  v.ny = n.y;
  v.nz = n.z;
}

void SetColour(TMeshVertex& v, const TColour& c) {
  v.r = c.r;
  v.g = c.g;
  v.b = c.b;
  v.a = c.a;
}

const TColour& GroundColour(const TBlockRecord& record) {
  switch (record.BlockType) {
    case 0x0000:  // flat: submerged when not above its water level
      return record.Height > record.WaterLevel ? kLandGreen : kWaterColour;
    case 0x0040:
      return kBrown;
    default:
      return kYellow;
  }
}

const TBlockRecord& Block(const GeodataState& state, int i, int j) {
  return state.BlockGrid[i * kBlocksPerSide + j];
}

}  // namespace

TMeshVertex MakeBlockVertex(const GeodataState& state, const TBlockRecord& record, bool water) {
  TMeshVertex v;
  SetColour(v, water ? kWaterColour : GroundColour(record));
  v.x = record.X - state.CenterX;
  v.y = state.CenterY - record.Y;
  v.z = (water ? record.WaterLevel : record.Height) - state.MinHeight;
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
    const Vec3 n = FacetNormal(mesh[q], mesh[q + 1], mesh[q + 2], winding);
    for (std::size_t k = q; k < q + 4; ++k)
      SetNormal(mesh[k], n);
  }
}

void BuildTerrainMesh(const GeodataState& state, bool water, TerrainVertices out) {
  TMeshVertex* quad = out.data();
  for (int i = 0; i < kTerrainQuadsPerSide; ++i) {
    // Walking up column i, quad (i, j)'s far corners are quad (i, j+1)'s near corners, so each
    // step makes only the two new block vertices.
    TMeshVertex near = MakeBlockVertex(state, Block(state, i, 0), water);
    TMeshVertex far = MakeBlockVertex(state, Block(state, i + 1, 0), water);
    for (int j = 0; j < kTerrainQuadsPerSide; ++j, quad += 4) {
      TMeshVertex farNext = MakeBlockVertex(state, Block(state, i + 1, j + 1), water);
      TMeshVertex nearNext = MakeBlockVertex(state, Block(state, i, j + 1), water);
      const Vec3 n = FacetNormal(near, far, farNext, Winding::Clockwise);
      SetNormal(near, n);
      SetNormal(far, n);
      SetNormal(farNext, n);
      SetNormal(nearNext, n);
      quad[0] = near;
      quad[1] = far;
      quad[2] = farNext;
      quad[3] = nearNext;
      near = nearNext;
      far = farNext;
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
