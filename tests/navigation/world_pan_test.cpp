/*
 * Checks panning the view by a mouse drag and by arrows. Both take a frame's transforms and the
 * present pivot and return a new pivot, and the tests project points to pixels to see where they
 * land. The camera is a child of the pivot, so moving the pivot carries the camera along and keeps
 * its offset.
 */
#include "navigation/world_pan.h"

#include <memory>

#include <gtest/gtest.h>
#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

#include "navigation/pointer_readout.h"
#include "scene/scene.h"

namespace {

// A camera looking at a pivot it hangs from, as the world view's does.
struct Pivoted {
  // Target keeps the address of the member pivot, so a Pivoted must stay where it was built. The
  // offset needs a horizontal part, or the line of sight would run parallel to up.
  Pivoted(glm::vec3 at, glm::vec3 offset) {
    pivot.SetPosition(at);
    camera = &pivot.AddChild(std::make_unique<Camera>("camera"));
    camera->Target = &pivot;
    camera->SetPosition(offset);
    camera->SetUp({0, 0, 1});
  }
  FrameTransforms Frame() const { return ComputeFrameTransforms(*camera, 500, 400); }
  DummyCube pivot{"pivot"};
  Camera* camera = nullptr;
};

// The pixel (x right, y down, as the view's mouse events give it) where `frame` shows `point`.
glm::dvec2 PixelOf(const FrameTransforms& frame, const glm::dvec3& point) {
  const glm::dvec3 window =
      glm::project(point, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
  // Window y runs up from the bottom and pixel centres lie at halves: in a view 400 high, window
  // (250.5, 199.5) is pixel (250, 200).
  return {window.x - 0.5, frame.viewport[3] - window.y - 0.5};
}

// Meets the pixel's sight line with the plane at z: from.z = 2300, to.z = -1700 and z = 300 give
// the factor 0.5. A horizontal line would divide by zero.
glm::dvec3 OnPivotPlane(const FrameTransforms& frame, glm::ivec2 pixel, double z) {
  const SightLine sight = PixelSightLine(frame, pixel.x, pixel.y);
  return sight.from + (z - sight.from.z) / (sight.to.z - sight.from.z) * (sight.to - sight.from);
}

const glm::vec3 kOffsets[] = {{0, -3000, 2000}, {2500, 1000, 800}, {-10, -20, 5000}};

TEST(WorldPan, ADragKeepsTheGroundPointUnderThePointer) {
  const glm::ivec2 drags[][2] = {{{250, 200}, {300, 260}}, {{100, 350}, {400, 250}}};
  for (const glm::vec3& offset : kOffsets) {
    for (const auto& drag : drags) {
      SCOPED_TRACE(testing::Message() << offset.x << "," << offset.y << "," << offset.z << ": "
                                      << drag[1].x << "," << drag[1].y);
      Pivoted view({1000, -2000, 300}, offset);
      const FrameTransforms before = view.Frame();
      const glm::dvec3 ground = OnPivotPlane(before, drag[0], 300);
      const glm::dvec3 pivot = DraggedPivot(before, glm::dvec3(view.pivot.Position()),
                                            glm::dvec2(drag[0]), glm::dvec2(drag[1]));
      EXPECT_EQ(pivot.z, 300);
      view.pivot.SetPosition(glm::vec3(pivot));
      // The frame is computed anew from the moved pivot, while ground is still the point picked
      // before the drag.
      const glm::dvec2 seen = PixelOf(view.Frame(), ground);
      EXPECT_NEAR(seen.x, drag[1].x, 0.05);
      EXPECT_NEAR(seen.y, drag[1].y, 0.05);
    }
  }
}

// Right slides the pivot a tenth of the view's width to the right on the screen, Up up the
// screen; the view's centre stays on the pivot's row.
TEST(WorldPan, AnArrowSlidesATenthOfTheViewTheWayItPoints) {
  for (const glm::vec3& offset : kOffsets) {
    SCOPED_TRACE(testing::Message() << offset.x << "," << offset.y << "," << offset.z);
    Pivoted view({1000, -2000, 300}, offset);
    const FrameTransforms frame = view.Frame();
    const glm::dvec3 pivot(view.pivot.Position());
    const glm::dvec2 centre = PixelOf(frame, pivot);

    const glm::dvec2 right = PixelOf(frame, ArrowPivot(frame, pivot, {1, 0}));
    EXPECT_NEAR(right.x - centre.x, 50, 2);
    EXPECT_NEAR(right.y, centre.y, 0.5);
    const glm::dvec3 left = ArrowPivot(frame, pivot, {-1, 0});
    EXPECT_NEAR(PixelOf(frame, left).x - centre.x, -50, 2);
    EXPECT_EQ(left.z, 300);

    const glm::dvec2 up = PixelOf(frame, ArrowPivot(frame, pivot, {0, -1}));
    // The slant shortens steps up the screen, and the camera at (2500, 1000, 800) looks down at
    // only about 17 degrees, so a minimum of 10 pixels is asked for.
    EXPECT_LT(up.y, centre.y - 10);
    EXPECT_NEAR(up.x, centre.x, 0.5);
    EXPECT_GT(PixelOf(frame, ArrowPivot(frame, pivot, {0, 1})).y, centre.y + 10);
  }
}

}  // namespace
