#pragma once
// The decimal separator of the system's locale, as the labels and the HUD text write numbers.

// Its first character when that is Latin-1, otherwise '.'.
char SystemDecimalSeparator();
