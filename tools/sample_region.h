#pragma once
// Synthetic geodata regions for tests, benchmarks and the sample file: the same arguments always
// give the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

// A whole, valid geodata file of 65536 blocks: rolling hills and valleys, a lake whose water
// level stands above the ground, complex blocks on the steepest quarter of the ground and a few
// clusters of multilayer blocks with cells of 1 to 10 layers.
std::vector<std::byte> MakeSampleRegion(int regionX, int regionY, std::uint32_t seed);
