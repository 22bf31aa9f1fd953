#pragma once
// Qt key codes and mouse state as the codes that the navigation's handlers take.

#include <cstdint>

#include "navigation/view_input.h"

class QMouseEvent;

// The code of a page, End, Home or arrow key; 0 for any other key, which moves nothing.
std::uint16_t VirtualKeyCode(int qtKey);

// The keys and buttons held during a pointer move.
TShiftState ShiftState(const QMouseEvent& event);
