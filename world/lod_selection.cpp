/*
 * Chooses how finely pieces of the world are drawn: distance and on-screen error give a level,
 * boxes outside the view are ruled out, and FitQuadBudget coarsens the choices until they fit a
 * total.
 */
#include "world/lod_selection.h"

#include <queue>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

double PixelsPerUnitAtOne(int viewportHeight, double halfExtent, double nearPlane) {
  return viewportHeight / (2 * halfExtent / nearPlane);
}

// Clamping gives the box's nearest point; a point inside is its own, at distance 0.
double DistanceToBox(const glm::dvec3& point, const glm::dvec3& low, const glm::dvec3& high) {
  return glm::length(point - glm::clamp(point, low, high));
}

int SelectLevel(std::span<const float> errors, double distance, double pixelsPerUnitAtOne,
                double tolerancePixels) {
  // Tried from the coarsest level down. With 800 pixels per unit and a tolerance of 1, an error of
  // 2 passes from distance 1600 on. Level 0 is the answer when none passes or errors is empty.
  for (int level = static_cast<int>(errors.size()) - 1; level > 0; --level) {
    const double error = errors[static_cast<std::size_t>(level)];
    // Compared as error * scale <= tolerance * distance: no division at distance 0.
    if (error * pixelsPerUnitAtOne <= tolerancePixels * distance) return level;
  }
  return 0;
}

bool BoxOutsideView(const glm::dmat4& clip, const glm::dvec3& low, const glm::dvec3& high) {
  // Row r of the clip transform; each plane is row 3 plus or minus row 0, 1 or 2.
  const auto row = [&](int r) {
    return glm::dvec4(clip[0][r], clip[1][r], clip[2][r], clip[3][r]);
  };
  for (int axis = 0; axis < 3; ++axis) {
    for (const double sign : {1.0, -1.0}) {
      const glm::dvec4 plane = row(3) + sign * row(axis);
      // The box's corner farthest along the plane's normal.
      const glm::dvec3 corner(plane.x >= 0 ? high.x : low.x, plane.y >= 0 ? high.y : low.y,
                              plane.z >= 0 ? high.z : low.z);
      // If even this corner is behind the plane, the whole box is. A box outside the view but
      // behind no single plane still counts as visible.
      if (glm::dot(glm::dvec3(plane), corner) + plane.w < 0) return true;
    }
  }
  return false;
}

void FitQuadBudget(std::span<LodChoice> choices, long long budget) {
  long long total = 0;
  for (const LodChoice& choice : choices)
    total += choice.quads[static_cast<std::size_t>(choice.level)];
  // Smallest quads on screen first: the greatest distance over quad side.
  const auto shown = [&](std::size_t k) {
    return choices[k].distance / choices[k].quadSide[static_cast<std::size_t>(choices[k].level)];
  };
  std::priority_queue<std::pair<double, std::size_t>> next;
  for (std::size_t k = 0; k < choices.size(); ++k) {
    if (choices[k].level + 1 < choices[k].levels) next.emplace(shown(k), k);
  }
  // Each turn coarsens one choice by a level and queues it again with its new quad side, so others
  // may go before it. The total stays over budget if all choices reach their coarsest level first.
  while (total > budget && !next.empty()) {
    const std::size_t k = next.top().second;
    next.pop();
    LodChoice& choice = choices[k];
    const auto level = static_cast<std::size_t>(choice.level);
    total += choice.quads[level + 1] - choice.quads[level];
    ++choice.level;
    if (choice.level + 1 < choice.levels) next.emplace(shown(k), k);
  }
}
