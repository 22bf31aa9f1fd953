#pragma once
// How coarse the world view draws a square: its vertices stand on a lattice, and a far square
// is drawn from the vertices of every 2nd, 4th, 8th or 16th lattice line only, so that drawn
// quads stay about a pixel or two wide. Every level indexes the one lattice, so a square keeps
// one vertex buffer for all of them.
// Window-free, so it is tested directly.

#include <cstdint>
#include <span>
#include <vector>

#include "geodata/mesh_vertex.h"
#include "world/chunk_mesh.h"

// The colours L tints the world's pieces with: chunks of levels 0, 1 and 2 (green, yellow, red),
// then coarse squares and parts (blue), then merged tiles of 2, 8, 32 ... squares a side
// (purple) and of 4, 16, 64 ... (pink).
inline constexpr int kTileTint = kChunkLevels + 1;
inline constexpr float kLevelTints[kTileTint + 2][3] = {{0.2f, 0.75f, 0.2f}, {0.85f, 0.8f, 0.2f},
                                                        {0.85f, 0.3f, 0.2f}, {0.3f, 0.45f, 0.85f},
                                                        {0.6f, 0.35f, 0.8f}, {0.9f, 0.55f, 0.75f}};

// Lattice steps per drawn quad side, finest first.
inline constexpr int kLatticeStrides[] = {1, 2, 4, 8, 16};
// The coarsest stride whose quads show at most this many pixels wide is drawn (and the chunks
// drawn near the camera keep to it too): finer quads would add triangles more than picture.
inline constexpr double kMostQuadPixels = 4;

// The triangles over every `stride`-th line of a lattice of n x n vertices (vertex (a, b) at
// a * n + b; n - 1 a multiple of stride): quad (a, b), a outer and b inner, with s = stride, as
// (a, b), (a+s, b), (a+s, b+s) and (a, b), (a+s, b+s), (a, b+s), as OpenGL splits a quad.
std::vector<std::uint16_t> LatticeTriangles(int n, int stride);

// The coarsest of kLatticeStrides (at most n - 1 lattice steps) whose quads, stride x `step`
// units on a side, show at most kMostQuadPixels wide `distance` units from the camera in a view
// `viewHeight` pixels high with the region view's field of view; 1 when single steps show wider.
int LatticeStride(double step, double distance, int viewHeight, int n);

// Of `triangles` (three vertex indices each), those where the water stands at or above the
// ground at some corner. Water and ground are planar over each triangle, so a triangle whose
// water lies below the ground at all three corners lies below it everywhere: depth testing
// would hide all of it.
std::vector<std::uint16_t> WaterShowing(std::span<const std::uint16_t> triangles,
                                        std::span<const TMeshVertex> ground,
                                        std::span<const TMeshVertex> water);

// Skirts along the four sides of an n x n lattice, so that a square at any stride leaves no gap
// against a neighbour drawn at another. LatticeSides lists the sides' vertices: a = 0,
// a = n - 1, b = 0, b = n - 1, each by increasing b or a. SkirtVertices follows each of them by
// itself hung down to its side's floor, or left in place (a skirt of no height) where the side
// has none.
std::vector<TMeshVertex> LatticeSides(std::span<const TMeshVertex> lattice, int n);
std::vector<TMeshVertex> SkirtVertices(std::span<const TMeshVertex> sides, int n,
                                       const BorderFloors& floors);
// The skirts' triangles over SkirtVertices from every `stride`-th vertex of each side, whose top
// edges are the edges of LatticeTriangles(n, stride) along the sides.
std::vector<std::uint16_t> SkirtTriangles(int n, int stride);

// Skirts for the parts of a lattice drawn on their own (the coarse stand-ins of chunks not
// built yet), `part` lattice steps on a side, so that a part leaves no gap beside a chunk drawn
// at another level. PartSkirtBottoms lists, under every inner line between parts (a = part,
// 2 part, ... < n - 1, then b likewise, each by increasing b or a), its vertices hung down to
// `floor`. PartSkirtTriangles hangs the four edges of the part whose first lattice lines are
// firstA and firstB: an edge on an inner line from the lattice down to PartSkirtBottoms
// (numbered from `bottoms`), an edge on the lattice's side as SkirtVertices hangs it (numbered
// from `sides`).
std::vector<TMeshVertex> PartSkirtBottoms(std::span<const TMeshVertex> lattice, int n, int part,
                                          float floor);
std::vector<std::uint16_t> PartSkirtTriangles(int n, int part, int firstA, int firstB, int sides,
                                              int bottoms);
