#include "scene/projection.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

namespace {

TEST(CameraFrustum, SquareViewIsHalfAUnitEachWayAtTheNearPlane) {
  std::unique_ptr<Scene> scene = MakeScene();
  for (const Camera* camera : {scene->camView, scene->camPerson}) {
    const Frustum f = CameraFrustum(*camera, 500, 500);
    EXPECT_DOUBLE_EQ(f.left, -0.5);
    EXPECT_DOUBLE_EQ(f.right, 0.5);
    EXPECT_DOUBLE_EQ(f.bottom, -0.5);
    EXPECT_DOUBLE_EQ(f.top, 0.5);
    EXPECT_NEAR(f.nearPlane, 0.755906, 1e-6);
    EXPECT_NEAR(f.farPlane, 100000.755906, 1e-6);
    EXPECT_NEAR(0.5 / f.nearPlane, 0.661458, 1e-6);  // tan of the half field of view
  }
}

// Any other size keeps the square view's near plane and its height there; only the width
// follows the view's shape.
TEST(CameraFrustum, OtherSizesKeepTheFieldOfViewUpTheView) {
  Camera camera("c");
  const Frustum square = CameraFrustum(camera, 500, 500);
  const struct {
    int width, height;
  } sizes[] = {{800, 500}, {500, 800}, {1000, 1000}, {16, 16}, {8192, 16}, {16, 8192}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const Frustum f = CameraFrustum(camera, size.width, size.height);
    EXPECT_EQ(f.top, 0.5);
    EXPECT_EQ(f.bottom, -0.5);
    EXPECT_DOUBLE_EQ(f.right, 0.5 * size.width / size.height);
    EXPECT_DOUBLE_EQ(f.left, -f.right);
    EXPECT_EQ(f.nearPlane, square.nearPlane);
    EXPECT_EQ(f.farPlane, square.farPlane);
  }
}

glm::dvec3 Project(const FrameTransforms& frame, const glm::dvec3& point) {
  return glm::project(point, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
}

TEST(FrameTransforms, TargetedCameraLooksAtItsTargetWithItsStoredUp) {
  std::unique_ptr<Scene> scene = MakeScene();
  scene->camView->SetPosition({0, -25980.76f, 15000});
  scene->camView->SetPose({1, 0, 0}, {0, 0, 1});  // Direction takes no part
  const FrameTransforms frame = ComputeFrameTransforms(*scene->camView, 500, 500);

  const glm::dvec3 centre = Project(frame, {0, 0, 0});
  EXPECT_NEAR(centre.x, 250, 1e-6);
  EXPECT_NEAR(centre.y, 250, 1e-6);
  EXPECT_GT(Project(frame, {0, 0, 1000}).y, 250);  // +z is up on the screen
  EXPECT_GT(Project(frame, {1000, 0, 0}).x, 250);  // seen from -y, +x is to the right
  EXPECT_EQ(frame.cameraPosition, glm::dvec3(glm::vec3(0, -25980.76f, 15000)));
  EXPECT_EQ(frame.viewport, glm::ivec4(0, 0, 500, 500));
}

TEST(FrameTransforms, UntargetedCameraLooksAlongItsParentsTurnedDirection) {
  std::unique_ptr<Scene> scene = MakeScene();
  DummyCube& walker = *scene->ptPerson;  // camPerson looks along the walker's Up
  const FrameTransforms frame = ComputeFrameTransforms(*scene->camPerson, 500, 500);

  const glm::dvec3 ahead = glm::dvec3(walker.Position() + 100.0f * walker.Up());
  const glm::dvec3 centre = Project(frame, ahead);  // the stored vectors are unit to 6 digits
  EXPECT_NEAR(centre.x, 250, 1e-3);
  EXPECT_NEAR(centre.y, 250, 1e-3);
  // The walker's Direction is the image's up, Up x Direction its right.
  EXPECT_GT(Project(frame, ahead + 10.0 * glm::dvec3(walker.Direction())).y, 250);
  const glm::dvec3 right = glm::cross(walker.Up(), walker.Direction());
  EXPECT_GT(Project(frame, ahead + 10.0 * right).x, 250);
  EXPECT_EQ(frame.cameraPosition, glm::dvec3(0, 0, 2000));
}

TEST(ScreenToWorld, InvertsTheFramesProjection) {
  std::unique_ptr<Scene> scene = MakeScene();
  scene->camView->SetPosition({0, -25980.76f, 15000});
  const FrameTransforms frame = ComputeFrameTransforms(*scene->camView, 500, 500);
  for (const glm::dvec3 point :
       {glm::dvec3(0, 0, 0), glm::dvec3(-16384, 16384, 500), glm::dvec3(3000, -2000, -100)}) {
    const glm::dvec3 back = ScreenToWorld(frame, Project(frame, point));
    EXPECT_NEAR(glm::distance(back, point), 0, 1e-4 * glm::length(frame.cameraPosition));
  }
}

TEST(ScreenRay, PointsFromTheCameraThroughThePixel) {
  std::unique_ptr<Scene> scene = MakeScene();
  scene->camView->SetPosition({0, -25980.76f, 15000});
  const FrameTransforms frame = ComputeFrameTransforms(*scene->camView, 500, 500);

  const glm::dvec3 ray = ScreenRay(frame, {250, 250, 0});
  EXPECT_NEAR(glm::length(ray), 0.755906, 1e-5);  // the near plane, straight ahead
  const glm::dvec3 towardsOrigin = glm::normalize(-frame.cameraPosition);
  EXPECT_NEAR(glm::dot(glm::normalize(ray), towardsOrigin), 1, 1e-9);

  // The view's top-right corner lies half a unit right and up at the near plane.
  const glm::dvec3 corner = ScreenRay(frame, {500, 500, 0});
  EXPECT_NEAR(glm::length(corner), std::sqrt(0.755906 * 0.755906 + 0.5), 1e-5);
}

}  // namespace
