#pragma once
// Camera poses asked for on the command line (vardok-viewer --screenshot --orbit / --walk, and
// --world's --goto / --orbit), applied to the scene without a window. Angles are degrees,
// distances and positions world units.

#include <array>
#include <optional>

#include "geodata/geodata_state.h"
#include "scene/scene.h"

// The orbit camera on its sphere around the region's centre.
struct OrbitPose {
  double azimuth;    // from home (camera on the -y side), counter-clockwise seen from above
  double elevation;  // above the horizon; home is 30
  double distance;   // from the region's centre; home is 30000
};

// The world window's orbit camera (WorldWindow::PlaceCamera): turned about world point `at` (world
// units; the world's centre when none) standing on the ground drawn there, from home's angle turned
// by `azimuth` degrees counter-clockwise seen from above, `elevation` degrees above the horizon
// (-90 to 90, 90 straight down), `distance` units away (home's when none), with heights drawn x
// `exaggeration`.
struct WorldPose {
  std::optional<std::array<double, 2>> at;
  double azimuth = 0;
  double elevation = 30;
  std::optional<double> distance;
  int exaggeration = 1;
};

// The walker: world x and y, scene z (the height the HUD shows), and where it looks.
struct WalkPose {
  double x, y, z;
  double heading;  // counter-clockwise seen from above; 0 faces scene +y, the start heading
  double pitch;    // above the horizon; the start pose looks 20 below it (-20)
};

// From home, through the orbit camera's own steps: pitch to the elevation, turn to the azimuth,
// scale to the distance. The elevation is held to the pitch's limits (about +-88.57) and the
// distance to the zoom bounds, so `OrbitPose{0, 30, 30000}` is home itself.
void PlaceOrbitCamera(Camera& camView, const OrbitPose& pose);

// Puts the walker at the pose, its image upright while the pitch is within +-90 (beyond, as
// tilted on through straight up or down). World x and y map to the scene by `geodata`'s corner.
void PlaceWalker(SceneObject& walker, const GeodataState& geodata, const WalkPose& pose);
