#pragma once
// The water and ground meshes as one glTF 2.0 binary (.glb), placed in world coordinates.

#include <string>

#include "geodata/geodata_state.h"

// Two meshes, `water` and `ground`, holding the viewer's vertices (region-centred, z up) with
// their quad normals and colours as COLOR_0, two triangles a quad, under one root node whose
// rotation and translation put every vertex at glTF (world x, height, world y). The root node's
// extras hold the region numbers. Uses the mesh builder one mesh at a time.
// COLOR_0 is red, green and blue only: the viewer draws every colour opaque, while some glTF
// viewers blend by a colour's alpha whatever the material says, and water has alpha 0.5.
std::string GlbBytes(const GeodataState& state);
