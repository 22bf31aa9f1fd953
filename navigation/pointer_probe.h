#pragma once
// The pointer probe: a ray through the pointer tested against the bounding sphere of the
// container's first mesh. A hit parks the marker sphere GLSphere1, a miss empties txtCoords.

#include <optional>

#include <glm/vec3.hpp>

#include "scene/projection.h"
#include "scene/scene.h"

// Where the ray from `start` along the unit vector `direction` enters the object's bounding
// sphere (centre its world position, radius |(0.5, 0.5, 0.5) * Scale|), or where it leaves the
// sphere when it starts inside; nothing when it misses or the sphere lies behind it.
std::optional<glm::vec3> RayHitsBoundingSphere(const SceneObject& object, const glm::vec3& start,
                                               const glm::vec3& direction);

// Probes at view pixel (X, Y), y growing downward, with the orbit camera's current position and
// the last frame's transforms. The ray start and the hit point are scaled by 0.001, so the test
// hits only near the view point where the region's centre is drawn. An empty Container counts
// as a miss.
void ProbePointer(Scene& scene, const FrameTransforms& lastFrame, int X, int Y);
