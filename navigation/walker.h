#pragma once
// The walker ptPerson: its Direction is the image's up, its Up the way the view looks.
// Angles are degrees, distances scene units, all in single precision. Turning and moving use
// the scene's vertical (0, 0, 1): the heading H is Direction's horizontal part and the side
// axis S is H turned 90 degrees clockwise seen from above.

#include "scene/scene_object.h"

// Turns Up, then Direction, about the walker's side axis Direction x Up by `degrees`.
void PitchBy(SceneObject& walker, float degrees);
// Turns the heading clockwise seen from above (to the right on an upright image).
void Yaw(SceneObject& walker, float degrees);
// Turns Direction and Up about Direction x Up; positive tilts an upright view downward.
void Tilt(SceneObject& walker, float degrees);
// Moves along H, S or the vertical. With a vertical Direction, H and S have no direction and
// Advance and SideStep leave the walker where it is.
void Advance(SceneObject& walker, float distance);
void SideStep(SceneObject& walker, float distance);
void Rise(SceneObject& walker, float distance);
