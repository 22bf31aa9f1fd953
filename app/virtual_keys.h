#pragma once
// Qt key codes as the Windows virtual-key codes that the walker's key handler takes.

#include <cstdint>

// 0 for a key with no such code.
std::uint16_t VirtualKeyCode(int qtKey);
