#pragma once
// Where the world view writes a square's label: window-free, so it is tested directly.

#include <optional>

#include <glm/vec2.hpp>

#include "scene/projection.h"

// The view point (x right, y down from the top-left, in the frame's pixels) of the centre of the
// square from (left, bottom) to (right, top) at height z, when the square shows at least
// `minPixels` wide there and its centre is in front of the camera and inside the view; none
// otherwise, as the label would not be readable.
std::optional<glm::dvec2> LabelPlace(const FrameTransforms& frame, double left, double bottom,
                                     double right, double top, double z, double minPixels);
