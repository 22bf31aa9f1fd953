#pragma once
// The water and ground meshes as a binary little-endian PLY file, in the viewer's scene
// coordinates (region-centred, z up).

#include <string>

#include "geodata/geodata_state.h"

enum class PlyMeshes { Both, Water, Ground };

// Each vertex: float x, y, z, nx, ny, nz and uchar red, green, blue, alpha (round(c × 255)).
// Each face: one of the viewer's quads, four indices in its vertex order. Quads share no
// vertices, as each carries its own normal. Both meshes: the water mesh first.
std::string PlyBytes(const GeodataState& state, PlyMeshes meshes);
