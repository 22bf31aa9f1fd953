#pragma once
// Where the world view writes squares' labels: window-free, so it is tested directly.

#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "scene/projection.h"

// The view point (x right, y down from the top-left, in the frame's pixels) of the centre of the
// square from (left, bottom) to (right, top) at height z, when the square shows at least
// `minPixels` wide there and its centre is in front of the camera and inside the view; none
// otherwise, as the label would not be readable.
std::optional<glm::dvec2> LabelPlace(const FrameTransforms& frame, double left, double bottom,
                                     double right, double top, double z, double minPixels);

// A label that could be drawn: its box in view pixels and its distance from the camera.
struct LabelBox {
  glm::dvec2 low{0.0};  // the box's smallest x and y
  glm::dvec2 high{0.0};
  double distance = 0;
};

// Which of `boxes` are drawn so that no two overlap: nearer ones first, each drawn unless it
// overlaps one drawn already.
std::vector<bool> LabelsWithoutOverlap(std::span<const LabelBox> boxes);
