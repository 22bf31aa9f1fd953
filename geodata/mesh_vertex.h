#pragma once
// One vertex of a terrain or placeholder mesh, laid out as OpenGL's GL_T2F_C4F_N3F_V3F.

struct TMeshVertex {
  float s = 0, t = 0;                // texture coordinate, always (0, 0)
  float r = 0, g = 0, b = 0, a = 0;  // colour, 0..1
  float nx = 0, ny = 0, nz = 0;      // normal, set by the facet-normal step
  float x = 0, y = 0, z = 0;         // position in scene units
};
static_assert(sizeof(TMeshVertex) == 12 * sizeof(float), "GL_T2F_C4F_N3F_V3F is 12 floats");
