#pragma once
// What a mesh vertex buffer holds per vertex, shared by the region view and the world view, and
// the lighting both views draw meshes with.

#include <cstdint>

#include "geodata/mesh_vertex.h"

// 24 bytes instead of the mesh's 48. Colours are normalised 16-bit (steps of 1/65535, far below
// one step of the 8-bit picture) and normals normalised 16-bit (renormalised by GL_NORMALIZE);
// positions stay exact. The vertex alpha is left out: neither view shows it (no blending, and
// alpha is masked off the framebuffer).
struct DrawnVertex {
  float x, y, z;
  std::int16_t nx, ny, nz;
  std::uint16_t r, g, b;
};
static_assert(sizeof(DrawnVertex) == 24);

DrawnVertex Pack(const TMeshVertex& v);

// The light model's ambient: lit colour = colour x (0.2 + max(N.L, 0)) with the scene's light
// (no ambient of its own, white diffuse), clamped.
inline constexpr float kSceneAmbient[] = {0.2f, 0.2f, 0.2f, 1};
