#pragma once
// What the window does to the scene at start-up and after each read, without the window.

#include "geodata/geodata_state.h"
#include "scene/scene.h"

// The start-up order: the placeholder square alone in Container, the orbit camera at home, the
// walker pitched from its stored pose to its start pose.
void StartScene(Scene& scene);

// Replaces Container's children by the water mesh (child 0) and the ground mesh (child 1) of
// `state`, each visible as its toggle is down; no camera moves (a reload of a watched file).
// The meshes are built from `state` when the view records them: at once when it has a context,
// otherwise at its first frame; `state` stays as it is until then.
void ReplaceTerrainMeshes(Scene& scene, const GeodataState& state, bool waterDown, bool groundDown);
// ReplaceTerrainMeshes, then the orbit camera goes home: what every read does.
void BuildTerrain(Scene& scene, const GeodataState& state, bool waterDown, bool groundDown);
