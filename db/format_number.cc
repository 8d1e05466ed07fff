#include "db/format_number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "console/number_text.h"

namespace db {
namespace {

// True when text holds no digit other than 0: blanks, "-" and zeros only.
bool StandsForZero(std::string_view text) {
  for (char c : text) {
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

}  // namespace

std::string FormatNumber(double value, int width, int decimals) {
  return FitNumber(value, width, decimals)
      .value_or(std::string(static_cast<size_t>(std::abs(width)), '*'));
}

std::optional<std::string> FitNumber(double value, int width, int decimals) {
  if (width < 0 || decimals < 0) return std::nullopt;
  if (value != 0) value += std::copysign(std::pow(10.0, -(decimals + 1)), value);
  // Integers of 17 or more digits cannot be written without an exponent;
  // this also keeps infinities and NaN out of the conversion below.
  const double scaled = std::trunc(value * std::pow(10.0, decimals));
  if (!(std::fabs(scaled) < 1e16)) return std::nullopt;
  const int64_t whole = static_cast<int64_t>(scaled);
  // The digits without leading zeros: a whole of 0 leaves no digit at all,
  // only the sign of a negative value that was cut to 0.
  std::string digits = value < 0 ? "-" : "";
  if (whole != 0) digits += std::to_string(whole < 0 ? -whole : whole);
  const int length = static_cast<int>(digits.size());
  if ((decimals > 0 && length >= width) || (decimals == 0 && length > width)) return std::nullopt;
  if (digits.empty() || digits == "-") digits = "0";
  if (digits.size() > static_cast<size_t>(width)) return std::nullopt;  // width 0
  const std::string s = std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
  if (decimals == 0 || width <= decimals) return s;

  std::string integer_part = s.substr(0, static_cast<size_t>(width - decimals));
  if (integer_part.back() == ' ') integer_part.back() = '0';
  std::string fraction = s.substr(static_cast<size_t>(width - decimals));
  for (char& c : fraction) {
    if (c != '-' && c != ' ') break;
    c = '0';
  }
  // The sign of a value above -1 stands in the fraction's columns of S; it
  // moves before the point.
  if (StandsForZero(integer_part) && !StandsForZero(fraction) && value < 0) {
    integer_part = width - decimals > 2 ? "-0" : "-";
  }
  std::string result = integer_part + "." + fraction;
  if (result.size() > static_cast<size_t>(width)) return result.substr(result.size() - width);
  return std::string(static_cast<size_t>(width) - result.size(), ' ') + result;
}

double EditedNumber(std::string_view text) {
  std::string packed;
  for (char c : text) {
    if (c != ' ') packed += c;
  }
  return console::TextToNumber(packed);
}

}  // namespace db
