#pragma once
// What a mesh vertex buffer holds per vertex, shared by the region view and the world view, and
// the lighting both views draw meshes with.

#include <cstdint>
#include <vector>

#include "geodata/mesh_vertex.h"

// 28 bytes instead of the mesh's 48. Colours are normalised 16-bit (steps of 1/65535, far below
// one step of the 8-bit picture) and normals normalised 16-bit (renormalised by GL_NORMALIZE);
// positions stay exact.
struct DrawnVertex {
  float x, y, z;
  std::int16_t nx, ny, nz, unused;
  std::uint16_t r, g, b, a;
};

DrawnVertex Pack(const TMeshVertex& v);

// The light model's ambient: lit colour = colour x (0.2 + max(N.L, 0)) with the scene's light
// (no ambient of its own, white diffuse), clamped.
inline constexpr float kSceneAmbient[] = {0.2f, 0.2f, 0.2f, 1};

// Element indices drawing `quads` independent quads as triangles: quad (a, b, c, d) as
// (a, b, c) and (a, c, d), as OpenGL splits a quad.
std::vector<std::uint32_t> QuadTriangleIndices(int quads);
