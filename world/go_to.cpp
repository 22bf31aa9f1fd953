/*
 * Turns typed text into a point in world units, or into a message saying what was expected.
 * ParseGoTo splits the text into parts, and their number and form decide the reading: two numbers
 * are tried first, then a region alone or with a block.
 */
#include "world/go_to.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "world/world_frame.h"

namespace {

constexpr char kForms[] = "expected X Y (world units), xx_yy (a region) or xx_yy I J (a block)";

// The parts are views into the caller's text, valid as long as it is. A run of separators counts
// as one, so "1, 2" gives two parts and no empty one.
std::vector<std::string_view> Parts(std::string_view text) {
  text = text.substr(0, text.find('\t'));
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" ,;", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" ,;", start), text.size());
    parts.push_back(text.substr(start, end - start));
    at = end;
  }
  return parts;
}

// A whole or decimal number with a point: digits, at most one point, an optional leading minus.
std::optional<double> Number(std::string_view part) {
  const std::string_view digits = part.substr(part.starts_with('-') ? 1 : 0);
  // from_chars alone would also take "1e5", "inf" and "nan"; this check keeps them out.
  if (digits.empty() || digits.find_first_not_of("0123456789.") != std::string_view::npos ||
      digits.find('.') != digits.rfind('.') || digits == ".") {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// A minus is refused even in "-0", so callers need not test for negatives. Empty text, trailing
// characters and numbers too large for int give none.
std::optional<int> Whole(std::string_view part) {
  int value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size() || part.starts_with('-'))
    return std::nullopt;
  return value;
}

std::optional<RegionNumbers> Region(std::string_view part) {
  const std::size_t bar = part.find('_');
  if (bar == std::string_view::npos) return std::nullopt;
  // The split is at the first underscore; a second one stays in the y part and makes Whole refuse
  // it.
  const std::optional<int> x = Whole(part.substr(0, bar)), y = Whole(part.substr(bar + 1));
  if (!x || !y) return std::nullopt;
  return RegionNumbers{*x, *y};
}

}  // namespace

std::variant<GoToPoint, std::string> ParseGoTo(std::string_view text) {
  const std::vector<std::string_view> parts = Parts(text);
  if (parts.size() == 2) {
    const std::optional<double> x = Number(parts[0]), y = Number(parts[1]);
    if (x && y) return GoToPoint{*x, *y};
  }
  const std::optional<RegionNumbers> region = parts.empty() ? std::nullopt : Region(parts.front());
  if (region && parts.size() == 1) return GoToPoint{RegionCenterX(*region), RegionCenterY(*region)};
  if (region && parts.size() == 3) {
    const std::optional<int> i = Whole(parts[1]), j = Whole(parts[2]);
    if (!i || !j || *i >= kBlocksPerSide || *j >= kBlocksPerSide)
      return "a block of a region is 0 to 255 each way";
    const double half = kRegionSize / 2;
    return GoToPoint{RegionCenterX(*region) - half + *i * kBlockSize,
                     RegionCenterY(*region) - half + *j * kBlockSize};
  }
  return std::string(kForms);
}
