/*
 * Picks a scale bar's length from a pixels-per-unit figure, and projects scene points to get that
 * figure and a world direction's heading on screen, whose trial step the figure sizes.
 */
#include "scene/world_scale.h"

#include <array>
#include <cmath>

#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

#include "geodata/geodata_state.h"

ScaleBar ChooseScaleBar(double pixelsPerUnit, double mostPixels) {
  struct Length {
    double units;
    const char* label;
  };
  constexpr double kRegion = kBlocksPerSide * kBlockSize;
  static constexpr std::array<Length, 5> kLengths = {{{kBlockSize, "1 block"},
                                                      {10 * kBlockSize, "10 blocks"},
                                                      {64 * kBlockSize, "64 blocks"},
                                                      {kRegion, "1 region"},
                                                      {10 * kRegion, "10 regions"}}};
  Length chosen = kLengths.front();
  // Later fits overwrite earlier ones, so the table must stay in ascending order for the longest
  // to win.
  for (const Length& length : kLengths) {
    if (length.units * pixelsPerUnit <= mostPixels) chosen = length;
  }
  return {chosen.units, chosen.units * pixelsPerUnit, chosen.label};
}

double PixelsPerUnitAt(const FrameTransforms& frame, const glm::dvec3& point) {
  const double depth = -(frame.modelView * glm::dvec4(point, 1.0)).z;
  // With projection[1][1] at 2, a viewport 500 high and depth 100, a unit spans 2 * 500 / 200 = 5
  // pixels; behind the camera the result is negative.
  return frame.projection[1][1] * frame.viewport[3] / (2 * depth);
}

std::optional<glm::dvec2> ScreenDirection(const FrameTransforms& frame, const glm::dvec3& point,
                                          const glm::dvec3& along) {
  const glm::dvec4 viewport(frame.viewport);
  const glm::dvec3 from = glm::project(point, frame.modelView, frame.projection, viewport);
  // A short step, so that both ends stay in front of the camera.
  const double step = 1 / std::max(PixelsPerUnitAt(frame, point), 1e-12);
  const glm::dvec3 to = glm::project(point + glm::normalize(along) * step, frame.modelView,
                                     frame.projection, viewport);
  // Window depth leaves 0..1 beyond the near or far plane, and a point behind the camera lands
  // above 1.
  if (from.z < 0 || from.z > 1 || to.z < 0 || to.z > 1) return std::nullopt;
  const glm::dvec2 moved(to.x - from.x, from.y - to.y);  // y down
  // This also keeps normalize from dividing by a zero length.
  if (glm::length(moved) < 1e-3) return std::nullopt;
  return glm::normalize(moved);
}
