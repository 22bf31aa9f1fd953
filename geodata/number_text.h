#pragma once
// The general number text that labels and the HUD show: a single-precision value, widened
// exactly, rounded to 15 significant digits (ties away from zero), trailing zeros dropped;
// fixed notation for decimal exponents -3..15, otherwise d.dddE-n.

#include <string>

std::string GeneralNumberText(float value, char decimalSeparator);
