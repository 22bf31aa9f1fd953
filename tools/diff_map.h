#pragma once
// geodata-map --diff OLD NEW -o CHANGES.png: the map of what changed between two versions of a
// world. The new world is drawn as geodata-map draws it, but grey; each changed block is
// coloured by its change; squares added, removed or not compared are framed; a legend below
// names the colours and the bound of the height scale.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/png_writer.h"
#include "tools/world_map.h"

// Compares OLD and NEW (inputs) as geodata-diff does and writes the map to out: geodata-diff's
// exit status, or 3 when the map cannot be written.
int DrawChangesMap(const CLI::App& app, const std::vector<std::string>& inputs,
                   const std::string& out, MapZoom zoom);

// The height scale's bound: the smallest 1, 2 or 5 × a power of ten that is at least
// largestChange (1 for none).
int HeightScaleBound(int largestChange);

// A change of height: lower blue, higher red, deeper the nearer to the bound.
std::array<std::uint8_t, 4> HeightChangeColour(int rise, int bound);

inline constexpr std::array<std::uint8_t, 4> kKindOrBytesColour{255, 0, 255, 255};
inline constexpr std::array<std::uint8_t, 4> kWaterChangeColour{0, 220, 230, 255};
inline constexpr std::array<std::uint8_t, 4> kMissingColour{255, 220, 0, 255};
inline constexpr std::array<std::uint8_t, 4> kAddedColour{0, 190, 0, 255};
inline constexpr std::array<std::uint8_t, 4> kRemovedColour{255, 140, 0, 255};
inline constexpr std::array<std::uint8_t, 4> kUnreadableColour{230, 0, 0, 255};

// The legend drawn below the map: the height scale from -bound to +bound, and the colours.
Rgba8Picture ChangesLegend(int bound);
