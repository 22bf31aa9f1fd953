#pragma once
// Sliding the world view's pivot along the ground. A pan drag keeps the ground point under the
// pointer under it; an arrow key slides the pivot by a tenth of the view's width at the pivot, in
// the direction the arrow shows on the screen. The ground is the horizontal plane through the
// pivot, which stands on the ground drawn at its place. Pixels are the view's, x to the right
// and y down from the top-left corner; points are in the scene frame.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "scene/projection.h"

// The pivot after a drag from pixel `from` to pixel `to`: the plane point seen at `from` is seen
// at `to` once the pivot (and the camera with it) has moved. Unchanged where either pixel's line
// of sight meets the plane behind the camera or not at all.
glm::dvec3 DraggedPivot(const FrameTransforms& frame, const glm::dvec3& pivot, glm::dvec2 from,
                        glm::dvec2 to);

// The pivot after an arrow key: `arrow` is (1, 0) for Right, (-1, 0) Left, (0, -1) Up and (0, 1)
// Down, as on the screen.
glm::dvec3 ArrowPivot(const FrameTransforms& frame, const glm::dvec3& pivot, glm::ivec2 arrow);
