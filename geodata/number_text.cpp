#include "geodata/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kSignificantDigits = 15;

// The significant digits of |v| rounded to 15 places (ties away from zero), trailing zeros
// dropped, and the exponent E such that |v| = 0.digits * 10^E.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal RoundedDecimal(double magnitude) {
  // Every float widened to double has an exact decimal expansion well within 120 digits, so
  // this gives the exact value, which is then rounded here rather than by to_chars (ties to even).
  char buffer[160];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 120);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t ePos = text.find('e');
  int exponent10 = 0;
  std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+'), text.data() + text.size(),
                  exponent10);

  std::string digits;
  digits.push_back(text[0]);
  digits.append(text.substr(2, ePos - 2));  // skip "d."

  const bool roundUp = digits[kSignificantDigits] >= '5';
  digits.resize(kSignificantDigits);
  if (roundUp) {
    int i = kSignificantDigits - 1;
    while (i >= 0 && digits[i] == '9')
      digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent10;
    }
  }
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
  return {digits, exponent10 + 1};
}

}  // namespace

std::string GeneralNumberText(float value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  const Decimal d = RoundedDecimal(std::fabs(static_cast<double>(value)));
  const int e = d.exponent;
  const int k = static_cast<int>(d.digits.size());
  std::string text = value < 0 ? "-" : "";
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      text += '0';
      text += decimalSeparator;
      text.append(static_cast<std::size_t>(-e), '0');
      text += d.digits;
    } else if (k <= e) {
      text += d.digits;
      text.append(static_cast<std::size_t>(e - k), '0');
    } else {
      text.append(d.digits, 0, static_cast<std::size_t>(e));
      text += decimalSeparator;
      text.append(d.digits, static_cast<std::size_t>(e));
    }
  } else {
    text += d.digits[0];
    if (k > 1) {
      text += decimalSeparator;
      text.append(d.digits, 1);
    }
    text += 'E';
    if (e - 1 < 0) text += '-';
    text += std::to_string(std::abs(e - 1));
  }
  return text;
}
