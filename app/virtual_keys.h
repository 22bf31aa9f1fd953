#pragma once
// Qt key codes as the virtual-key codes that the walker's key handler takes.

#include <cstdint>

// The code of a page, End, Home or arrow key; 0 for any other key, which moves nothing.
std::uint16_t VirtualKeyCode(int qtKey);
