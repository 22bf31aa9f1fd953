#pragma once
// F1's legend over the world view: what the colours mean.

#include <QString>

// Rich text for a small label: the block colours as flat ground shows them lit from straight
// above (flat, flat under water, complex, multilayer, water) and, with `levels`, the colours L
// tints the levels with.
QString LegendText(bool levels);
