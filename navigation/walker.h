#pragma once
// The walker ptPerson: its Direction is the image's up, its Up the way the view looks.
// Angles are degrees, distances scene units, all in single precision.

#include "scene/scene_object.h"

// Turns Up, then Direction, about the walker's side axis Direction x Up by `degrees`.
void PitchBy(SceneObject& walker, float degrees);
