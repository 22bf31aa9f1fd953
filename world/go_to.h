#pragma once
// Where the user asks the world view to go, as typed or pasted: "X Y" in world units as the line
// under the view shows them, "xx_yy" for a region's centre, or "xx_yy I J" for the corner of
// block I, J of that region as the line names it. Spaces, commas or semicolons separate the
// parts; anything after a tab is ignored, so that a copied line can be pasted whole.

#include <string>
#include <string_view>
#include <variant>

struct GoToPoint {
  double x = 0;  // world units
  double y = 0;
  friend bool operator==(const GoToPoint&, const GoToPoint&) = default;
};

// The point, or why the text names none.
std::variant<GoToPoint, std::string> ParseGoTo(std::string_view text);
