#include "navigation/camera_clearance.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Ground 1000 high with a floor 50 above it; a cliff to 3000 east of x = 500.
std::optional<double> Floor(double x, double) {
  return x > 500 ? 3050.0 : 1050.0;
}

glm::dvec3 Offset(double distance, double elevationDegrees, double azimuthDegrees = 0) {
  const double e = elevationDegrees * kDegree, a = azimuthDegrees * kDegree;
  return distance * glm::dvec3(std::sin(a) * std::cos(e), -std::cos(a) * std::cos(e), std::sin(e));
}

double Elevation(const glm::dvec3& offset) {
  return std::asin(offset.z / glm::length(offset)) / kDegree;
}

// Each step stops where the camera meets the floor, holding what the step does not change.
TEST(CameraClearance, AStepStopsAtTheFloor) {
  const glm::dvec3 pivot(0, 0, 1000);
  const struct {
    const char* step;
    OrbitState before, after;
    double distance;   // of the result, -1: not checked
    double elevation;  // degrees, -1: not checked
    double x;          // of the camera, NaN: not checked
  } cases[] = {
      {"wheel in, low",
       {pivot, Offset(2000, 5)},
       {pivot, Offset(500, 5)},
       50 / std::sin(5 * kDegree),
       5,
       NAN},
      {"wheel in, allowed", {pivot, Offset(2000, 5)}, {pivot, Offset(1000, 5)}, 1000, 5, NAN},
      {"drag down",
       {pivot, Offset(1000, 10)},
       {pivot, Offset(1000, -5)},
       1000,
       std::asin(0.05) / kDegree,
       NAN},
      {"pan into the cliff",
       {pivot, Offset(1000, 17.46)},
       {pivot + glm::dvec3(1000, 0, 0), Offset(1000, 17.46)},
       1000,
       -1,
       500},
      {"turn into the cliff",
       {pivot, Offset(1000, 10, 0)},
       {pivot, Offset(1000, 10, 60)},
       1000,
       10,
       500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const OrbitState held = HoldStep(c.before, c.after, Floor);
    EXPECT_TRUE(AboveFloor(held, Floor));
    const glm::dvec3 camera = held.pivot + held.offset;
    if (c.distance >= 0) {
      EXPECT_NEAR(glm::length(held.offset), c.distance, 1e-3);
    }
    if (c.elevation >= 0) {
      EXPECT_NEAR(Elevation(held.offset), c.elevation, 1e-3);
    }
    if (!std::isnan(c.x)) {
      EXPECT_NEAR(camera.x, c.x, 1e-3);  // stopped at the cliff's foot
    } else if (c.after.offset != held.offset) {
      EXPECT_NEAR(camera.z, 1050, 1e-3);  // stopped at the floor, not short of it
    }
  }
}

// A camera below the floor is raised: its elevation first, its distance only where straight above
// is too low; a step from below ends raised.
TEST(CameraClearance, ACameraBelowTheFloorIsRaised) {
  const glm::dvec3 pivot(0, 0, 1000);
  const OrbitState low{pivot, Offset(1000, 1, 30)};
  const OrbitState raised = Lift(low, Floor);
  EXPECT_NEAR(glm::length(raised.offset), 1000, 1e-6);
  EXPECT_NEAR((raised.pivot + raised.offset).z, 1050, 1e-3);
  EXPECT_NEAR(std::atan2(raised.offset.x, -raised.offset.y) / kDegree, 30, 1e-6);  // azimuth

  const OrbitState close = Lift({pivot, Offset(20, 10)}, Floor);
  EXPECT_NEAR((close.pivot + close.offset).z, 1050, 1e-6);
  EXPECT_GT(glm::length(close.offset), 20);

  const OrbitState stepped = HoldStep(low, {pivot, Offset(900, 1, 30)}, Floor);
  EXPECT_TRUE(AboveFloor(stepped, Floor));
  EXPECT_NEAR(glm::length(stepped.offset), 900, 1e-6);
}

}  // namespace
