#pragma once
// The world view's scale bar and axis arrows: a round length at the pivot's distance, and the
// directions in which world x and world y grow on the screen.

#include <optional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "scene/projection.h"

struct ScaleBar {
  double units = 0;  // world units
  double pixels = 0;
  std::string label;  // "64 blocks"
};

// The longest of 1, 10 and 64 blocks, 1 region and 10 regions that shows at most `mostPixels`
// long at `pixelsPerUnit`; the shortest when none does.
ScaleBar ChooseScaleBar(double pixelsPerUnit, double mostPixels);

// How many pixels a unit of length at `point`, square to the line of sight, spans on screen.
double PixelsPerUnitAt(const FrameTransforms& frame, const glm::dvec3& point);

// The direction (unit length, x right and y down) in which a step along `along` from `point`
// moves on screen; none where the step is seen end-on or the point lies behind the camera.
std::optional<glm::dvec2> ScreenDirection(const FrameTransforms& frame, const glm::dvec3& point,
                                          const glm::dvec3& along);
