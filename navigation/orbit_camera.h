#pragma once
// The orbit camera camView: moved only on a sphere around the scene origin, which it looks at.
// Positions are scene units in single precision.

#include <glm/vec3.hpp>

#include "scene/projection.h"
#include "scene/scene.h"

// Wheel zoom keeps the distance from the origin within these bounds: near enough to look at a
// single block, never at the origin itself (where no zoom step could leave it again), and far
// enough out that the whole region (half diagonal about 23170) stays inside the far plane
// (about 100000.76) while still filling a good part of the view.
inline constexpr float kMinOrbitDistance = 100;
inline constexpr float kMaxOrbitDistance = 75000;

// How near to and how far from the origin the wheel lets the camera go.
struct OrbitBounds {
  float minDistance = kMinOrbitDistance;
  float maxDistance = kMaxOrbitDistance;
};

// Home: straight above the origin at kHomeDistance, then lowered by kHomePitch degrees:
// (0, -25980.76, 15000), 30 degrees above the horizon on the -y side.
inline constexpr float kHomeDistance = 30000;
inline constexpr float kHomePitch = 60;
// Home at homeDistance from the origin instead: the world view's home.
void ResetViewCamera(Camera& camView, float homeDistance = kHomeDistance);
// Changes the polar angle by `degrees`, keeping distance and azimuth; held 0.025 rad from the
// vertical above and below.
void OrbitPitch(Camera& camView, float degrees);
// Turns the position about the vertical through the origin by -radians (positive: clockwise
// seen from above).
void TurnAboutVertical(Camera& camView, float radians);
// Multiplies the distance from the origin by `ratio`, held within `bounds`.
void ScaleTargetDistance(Camera& camView, float ratio, const OrbitBounds& bounds = {});

// The world view's top-down pose: straight above the target at the same distance, turned so
// that the horizontal `screenUp` points up the screen (the camera's up vector, which is
// otherwise the vertical).
void LookStraightDown(Camera& camView, const glm::vec3& screenUp);
// Back from the top-down pose, so that OrbitPitch and the drags work again: the up vector the
// vertical, the camera held off the pole as OrbitPitch holds it, on the side that keeps the
// screen's up where it was. Nothing when the up vector is the vertical.
void LeaveStraightDown(Camera& camView);

// The world view's home distance: the least from which a camera at home (30 degrees above the
// horizon on the -y side, looking at the origin) sees the whole box from low to high inside
// the frustum (one of CameraFrustum's shape: symmetric up and down and across).
float WorldHomeDistance(const glm::dvec3& low, const glm::dvec3& high, const Frustum& frustum);
// The world view's bounds: 100 units to twice the home distance.
OrbitBounds WorldOrbitBounds(float homeDistance);
