#pragma once
// A measurement between two ground points of the world view: the distance along the ground plane,
// the straight distance and the height difference, each in world units and in blocks.

#include <string>

#include <glm/vec3.hpp>

// "A to B: 500 across (3.91 blocks) · 514 straight (4.02 blocks) · height +120 (0.94 blocks)",
// the units whole, the blocks to two decimals; `a` and `b` in the scene frame at true heights.
std::string MeasureText(const glm::dvec3& a, const glm::dvec3& b);
