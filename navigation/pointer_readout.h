#pragma once
// What is under the pointer: the ground block that the line of sight through a view pixel
// meets, as the two lines the readout label shows.

#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "geodata/geodata_state.h"
#include "geodata/terrain_ray.h"
#include "scene/projection.h"

// The line of sight through the centre of view pixel (X, Y), y growing downward, from the
// frame's near plane to its far plane: what the view draws at that pixel lies on it.
struct SightLine {
  glm::dvec3 from, to;
};
SightLine PixelSightLine(const FrameTransforms& frame, int X, int Y);

// "block 37, 201 · x=4736 y=25728" and "flat · height 120 · water -20" (or "complex", or
// "multilayer 0045": its type word in hex, as the reader's messages print ids) on two lines: the
// block's place in the grid, its world corner, its kind, height and water level, numbers in the
// general number text.
std::string BlockReadout(const GeodataState& state, int block, char decimalSeparator);

// The block whose readout shows at view pixel (X, Y); none when the pixel lies outside the view
// or its line of sight meets no ground.
std::optional<int> PointerBlock(const GroundSurface& ground, const FrameTransforms& frame, int X,
                                int Y);

// The readout at view pixel (X, Y) (PointerBlock's block); empty for none.
std::string PointerReadout(const GroundSurface& ground, const GeodataState& state,
                           const FrameTransforms& frame, int X, int Y, char decimalSeparator);

// What Ctrl+C copies of a position named under the pointer: the block's corner as whole world
// units "X Y", a tab, then the line that named it on one line. Go-to reads the part before the
// tab.
std::string CopiedPosition(const GeodataState& state, int block, const std::string& line);
