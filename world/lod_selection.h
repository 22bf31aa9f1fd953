#pragma once
// Which level of detail each chunk is drawn at: the coarsest whose geometric error, seen from
// the camera, stays within a tolerance in pixels. An error e at distance d shows about
// e * scale / d pixels tall, where scale is the view's pixels per unit at distance 1.

#include <span>

#include <glm/vec3.hpp>

// Pixels per unit at distance 1 of a view `viewportHeight` pixels high whose near plane, at
// `nearPlane`, reaches `halfExtent` up and down from the centre.
double PixelsPerUnitAtOne(int viewportHeight, double halfExtent, double nearPlane);

// The distance from a point to the nearest point of a box (0 inside it).
double DistanceToBox(const glm::dvec3& point, const glm::dvec3& low, const glm::dvec3& high);

// The coarsest level whose error (errors[level], finest first) shows at most tolerancePixels
// `distance` units away; level 0 when none does. An error of 0 always passes.
int SelectLevel(std::span<const float> errors, double distance, double pixelsPerUnitAtOne,
                double tolerancePixels);
