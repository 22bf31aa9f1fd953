#pragma once
// The general number text that labels and the HUD show: a single-precision value, widened
// exactly, rounded to 15 significant digits (ties away from zero), trailing zeros dropped;
// fixed notation when |v| = 0.ddd x 10^E with E in -3..15, otherwise d.dddEn with n = E - 1
// (a minus sign, never a plus).

#include <string>

std::string GeneralNumberText(float value, char decimalSeparator);
