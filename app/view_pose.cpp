#include "app/view_pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/vec3.hpp>

#include "navigation/orbit_camera.h"

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr double kHalfRegion = 16384;  // world units from a region's corner to its centre
constexpr double kHomeElevation = 90 - double{kHomePitch};

}  // namespace

void PlaceOrbitCamera(Camera& camView, const OrbitPose& pose) {
  ResetViewCamera(camView);
  // The pitch holds the elevation within its limits; the clamps and the remainder only keep the
  // values that reach the camera's single precision small.
  OrbitPitch(camView, static_cast<float>(kHomeElevation - std::clamp(pose.elevation, -90.0, 90.0)));
  // A positive turn is clockwise.
  TurnAboutVertical(camView,
                    static_cast<float>(-std::remainder(pose.azimuth, 360.0) * kRadiansPerDegree));
  const double distance =
      std::clamp(pose.distance, double{kMinOrbitDistance}, double{kMaxOrbitDistance});
  ScaleTargetDistance(camView, static_cast<float>(distance / kHomeDistance));
}

void PlaceWalker(SceneObject& walker, const GeodataState& geodata, const WalkPose& pose) {
  walker.SetPosition({static_cast<float>(pose.x - geodata.OriginX - kHalfRegion),
                      static_cast<float>(geodata.OriginY + kHalfRegion - pose.y),
                      static_cast<float>(pose.z)});
  const double h = pose.heading * kRadiansPerDegree;
  const double p = pose.pitch * kRadiansPerDegree;
  // The walker's Up is where the view looks and its Direction the image's up: at heading 0 they
  // turn about scene x from +y and +z.
  const glm::dvec3 looking(-std::cos(p) * std::sin(h), std::cos(p) * std::cos(h), std::sin(p));
  const glm::dvec3 imageUp(std::sin(p) * std::sin(h), -std::sin(p) * std::cos(h), std::cos(p));
  walker.SetPose(glm::vec3(imageUp), glm::vec3(looking));
}
