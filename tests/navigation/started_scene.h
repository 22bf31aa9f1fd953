#pragma once
// The scene as the window starts it: the placeholder square in Container, the orbit camera at
// home and the walker at its start pose.

#include <cmath>
#include <memory>

#include <glm/geometric.hpp>

#include "geodata/mesh_builder.h"
#include "navigation/orbit_camera.h"
#include "navigation/walker.h"
#include "scene/scene.h"

inline std::unique_ptr<Scene> MakeStartedScene() {
  std::unique_ptr<Scene> scene = MakeScene();
  scene->Container->AddChild(std::make_unique<Mesh>("placeholder", MakePlaceholderSquare()));
  ResetViewCamera(*scene->camView);
  PitchBy(*scene->ptPerson, 155);
  return scene;
}

// Orbit coordinates of a camera position around the origin.
inline float Distance(const glm::vec3& p) {
  return glm::length(p);
}
inline float PolarAngle(const glm::vec3& p) {
  return std::acos(p.z / glm::length(p));
}
inline float Azimuth(const glm::vec3& p) {
  return std::atan2(p.y, p.x);
}
