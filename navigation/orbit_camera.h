#pragma once
// The orbit camera camView: moved only on a sphere around the scene origin, which it looks at.

#include "scene/scene.h"

// Home: straight above the origin at 30000, then lowered by 60 degrees: (0, -25980.76, 15000).
void ResetViewCamera(Camera& camView);
// Changes the polar angle by `degrees`, keeping distance and azimuth; held 0.025 rad from the
// vertical above and below.
void OrbitPitch(Camera& camView, float degrees);
// Turns the position about the vertical through the origin by -radians (positive: clockwise
// seen from above).
void TurnAboutVertical(Camera& camView, float radians);
// Multiplies the distance from the origin by `ratio`.
void ScaleTargetDistance(Camera& camView, float ratio);
