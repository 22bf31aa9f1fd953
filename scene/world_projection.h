#pragma once
// The world view's frame: the region view's frustum shape with the near plane one unit from the
// camera, drawn with a reversed depth range into a floating-point depth buffer.
//
// A 24-bit fixed-point depth buffer steps by about d * d / (near * 2^24) at distance d: a near
// plane close enough for ground a few units away leaves steps of hundreds of units half a
// million units out, where water must still show above the ground, and no near plane serves
// both. Reversed, the near plane stores depth 1 and depth falls as near / d toward 0 at
// infinity; with clip z taken as depth as it is (glClipControl, zero to one) into a 32-bit
// float buffer, each stored depth keeps 24 significant bits, so the step at distance d is about
// d * 2^-23 from the near plane out to any distance.

#include <glm/mat4x4.hpp>

#include "scene/projection.h"
#include "scene/scene.h"

// The near plane, in units: a block is 128 units wide, and the camera never comes this close.
inline constexpr double kWorldNearPlane = 1;
// The far plane of the frame's transforms (screen-to-world, labels): beyond any world. The
// projection drawn with (WorldDepthProjection) has none.
inline constexpr double kWorldFarPlane = 1 << 26;

// CameraFrustum's shape (66.97 degrees up the view), scaled to the near plane kWorldNearPlane,
// the far plane at kWorldFarPlane.
Frustum WorldFrustum(const Camera& camera, int width, int height);

// ComputeFrameTransforms with WorldFrustum's projection.
FrameTransforms ComputeWorldFrameTransforms(const Camera& camera, int width, int height);

// The projection the world view draws with: WorldFrustum's in x and y; clip z over w is
// nearPlane / d at distance d in front of the camera (1 on the near plane, toward 0 at
// infinity), for a depth range of zero to one, cleared to 0 and tested with GL_GEQUAL.
glm::dmat4 WorldDepthProjection(const Frustum& frustum);
