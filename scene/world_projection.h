#pragma once
// The world view's frame: the region view's frustum shape, with the near and far planes moved
// with the camera's distance from its target, so that a 24-bit depth buffer keeps telling water
// from ground however far out the camera is.

#include "scene/projection.h"
#include "scene/scene.h"

// The near plane lies at this fraction of the distance from the camera to its target: 1/128
// keeps depth steps near 1e-5 of the distance (about 5 units at 500000) and keeps a target 100
// units away in front of the near plane.
inline constexpr double kWorldNearPerDistance = 1.0 / 128;
// The far plane lies this many near planes out: the whole world from any zoom.
inline constexpr double kWorldFarPerNear = 1 << 20;

// CameraFrustum's shape (66.97 degrees up the view), scaled so that the near plane is at
// kWorldNearPerDistance of the camera's distance from its Target.
Frustum WorldFrustum(const Camera& camera, int width, int height);

// ComputeFrameTransforms with WorldFrustum's projection.
FrameTransforms ComputeWorldFrameTransforms(const Camera& camera, int width, int height);
