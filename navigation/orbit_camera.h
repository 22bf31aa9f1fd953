#pragma once
// The orbit camera camView: moved only on a sphere around the scene origin, which it looks at.
// Positions are scene units in single precision.

#include "scene/scene.h"

// Wheel zoom keeps the distance from the origin within these bounds: near enough to look at a
// single block, never at the origin itself (where no zoom step could leave it again), and far
// enough out that the whole region (half diagonal about 23170) stays inside the far plane
// (about 100000.76) while still filling a good part of the view.
inline constexpr float kMinOrbitDistance = 100;
inline constexpr float kMaxOrbitDistance = 75000;

// Home: straight above the origin at kHomeDistance, then lowered by kHomePitch degrees:
// (0, -25980.76, 15000), 30 degrees above the horizon on the -y side.
inline constexpr float kHomeDistance = 30000;
inline constexpr float kHomePitch = 60;
void ResetViewCamera(Camera& camView);
// Changes the polar angle by `degrees`, keeping distance and azimuth; held 0.025 rad from the
// vertical above and below.
void OrbitPitch(Camera& camView, float degrees);
// Turns the position about the vertical through the origin by -radians (positive: clockwise
// seen from above).
void TurnAboutVertical(Camera& camView, float radians);
// Multiplies the distance from the origin by `ratio`, held within the zoom bounds above.
void ScaleTargetDistance(Camera& camView, float ratio);
