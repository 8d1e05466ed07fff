#include "console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace console {

namespace {

// The exponent form is used for magnitudes of 10^kLargestPlain * 10 and
// more and below 10^kSmallestPlain.
constexpr int kLargestPlain = 15;
constexpr int kSmallestPlain = -10;

// The shortest decimal digits that read back to magnitude (finite, not
// zero): magnitude = 0.d1d2d3... * 10^(point), digits without leading or
// trailing zeros (the shortest form never has them).
struct Decimal {
  char digits[20];
  int count = 0;
  int point = 0;
};

// Exact powers of ten: every one up to 10^22 is a double.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxScale = 17;
// While magnitude * 10^k stays below 2^50, the double's rounding interval
// is narrower than a quarter of 10^-k, so at most one whole m has m / 10^k
// within it, and rounding the scaled value finds that m whenever it exists.
constexpr double kScaledLimit = 0x1p50;

// The shortest digits of a magnitude that is m / 10^k for a whole m and a
// small k, as most field values are; false for any other. Searching k
// upward gives the fewest decimals, and with the rounding interval this
// narrow the fewest decimals are the fewest digits, and the one m at that k
// is the digits to_chars would give. m / 10^k of two exact doubles is one
// correctly rounded division, so the test reads the digits back exactly as
// a decimal conversion does.
bool ScaledDigits(double magnitude, Decimal& decimal) {
  for (int k = 0; k <= kMaxScale && magnitude * kPowersOfTen[k] < kScaledLimit; ++k) {
    // Rounded to the nearest whole number; adding the half is exact below
    // 2^50.
    uint64_t m = static_cast<uint64_t>(magnitude * kPowersOfTen[k] + 0.5);
    if (static_cast<double>(m) / kPowersOfTen[k] != magnitude) continue;
    int trailing_zeros = 0;
    while (m % 10 == 0) {
      m /= 10;
      ++trailing_zeros;
    }
    char reversed[20];
    int count = 0;
    for (; m != 0; m /= 10) reversed[count++] = static_cast<char>('0' + m % 10);
    for (int i = 0; i < count; ++i) decimal.digits[i] = reversed[count - 1 - i];
    decimal.count = count;
    decimal.point = count + trailing_zeros - k;
    return true;
  }
  return false;
}

Decimal ShortestDigits(double magnitude) {
  Decimal decimal;
  if (ScaledDigits(magnitude, decimal)) return decimal;
  // std::to_chars without a precision gives the shortest text that round
  // trips; its scientific form is d[.ddd]e(+|-)xx.
  char text[40];
  const auto written =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  const char* p = text;
  int exponent = 0;
  for (; p < written.ptr && *p != 'e'; ++p) {
    if (*p != '.') decimal.digits[decimal.count++] = *p;
  }
  std::from_chars(p + (p[1] == '+' ? 2 : 1), written.ptr, exponent);
  decimal.point = exponent + 1;
  return decimal;
}

// Writes a number's text into a buffer of kNumberTextCapacity bytes.
class TextWriter {
 public:
  explicit TextWriter(char* text) : text_(text) {}
  size_t length() const { return length_; }

  void Put(char c) { text_[length_++] = c; }
  void Put(const char* bytes, int count) {
    std::memcpy(text_ + length_, bytes, static_cast<size_t>(count));
    length_ += static_cast<size_t>(count);
  }
  void PutZeros(int count) {
    std::memset(text_ + length_, '0', static_cast<size_t>(count));
    length_ += static_cast<size_t>(count);
  }

 private:
  char* text_;
  size_t length_ = 0;
};

// Writes the digits positionally: no zero before the point, no point for a
// whole number.
void PutPlain(TextWriter& text, const Decimal& d) {
  if (d.point <= 0) {
    text.Put('.');
    text.PutZeros(-d.point);
    text.Put(d.digits, d.count);
  } else if (d.point >= d.count) {
    text.Put(d.digits, d.count);
    text.PutZeros(d.point - d.count);
  } else {
    text.Put(d.digits, d.point);
    text.Put('.');
    text.Put(d.digits + d.point, d.count - d.point);
  }
}

void PutExponentForm(TextWriter& text, const Decimal& d) {
  text.Put(d.digits[0]);
  if (d.count > 1) {
    text.Put('.');
    text.Put(d.digits + 1, d.count - 1);
  }
  const int exponent = d.point - 1;
  text.Put('E');
  text.Put(exponent < 0 ? '-' : '+');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text.Put('0');
  char digits[8];
  const auto written = std::to_chars(digits, digits + sizeof digits, magnitude);
  text.Put(digits, static_cast<int>(written.ptr - digits));
}

// The texts of the values that have no digits; false for a finite number
// that is not zero.
bool PutSpecial(TextWriter& text, double value) {
  if (std::isnan(value)) {
    text.Put(" NaN", 4);
    return true;
  }
  text.Put(std::signbit(value) ? '-' : ' ');
  if (std::isinf(value)) {
    text.Put("1E+999", 6);
    return true;
  }
  if (value == 0) {
    text.Put('0');
    return true;
  }
  return false;
}

size_t WriteNumber(double value, bool allow_exponent, char* buffer) {
  TextWriter text(buffer);
  if (PutSpecial(text, value)) return text.length();
  const Decimal decimal = ShortestDigits(std::fabs(value));
  const int exponent = decimal.point - 1;
  if (allow_exponent && (exponent > kLargestPlain || exponent < kSmallestPlain)) {
    PutExponentForm(text, decimal);
  } else {
    PutPlain(text, decimal);
  }
  return text.length();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whole numbers of up to 15 digits are exact doubles.
constexpr int kExactDigits = 15;

// The form of a numeric field: up to 15 digits with at most one point and
// no exponent after them. Read as a whole number and divided by the power
// of ten of its decimals: both are exact doubles, so the one correctly
// rounded division gives what the general conversion gives. False for any
// other form, which the general conversion reads.
bool ReadShortDecimal(const char* p, const char* end, double& magnitude) {
  uint64_t digits = 0;
  int count = 0;
  int decimals = -1;  // until the point
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit < 10) {
      if (++count > kExactDigits) return false;
      digits = digits * 10 + digit;
      if (decimals >= 0) ++decimals;
    } else if (*p == '.' && decimals < 0) {
      decimals = 0;
    } else {
      break;
    }
  }
  if (count == 0 || (p < end && (*p == 'E' || *p == 'e'))) return false;
  magnitude = static_cast<double>(digits) / kPowersOfTen[decimals < 0 ? 0 : decimals];
  return true;
}

}  // namespace

std::string NumberToText(double value) {
  char text[kNumberTextCapacity];
  return std::string(text, WriteNumber(value, true, text));
}

std::string NumberToFixedText(double value) {
  char text[kNumberTextCapacity];
  return std::string(text, WriteFixedText(value, text));
}

size_t WriteFixedText(double value, char* text) { return WriteNumber(value, false, text); }

double TextToNumber(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (double magnitude = 0; ReadShortDecimal(p, end, magnitude)) {
    return negative ? -magnitude : magnitude;
  }
  // From here the text must match [digits][.digits][e[sign]digits] with at
  // least one mantissa digit; that is also the form std::from_chars takes.
  const char* const mantissa = p;
  int whole_digits = 0;   // significant digits before the point
  int leading_zeros = 0;  // zeros right after the point while no digit counted
  bool any_digit = false;
  bool nonzero = false;
  for (; p < end && IsDigit(*p); ++p) {
    any_digit = true;
    if (*p != '0') nonzero = true;
    if (nonzero) ++whole_digits;
  }
  if (p < end && *p == '.') {
    ++p;
    for (; p < end && IsDigit(*p); ++p) {
      any_digit = true;
      if (*p != '0') nonzero = true;
      if (!nonzero) ++leading_zeros;
    }
  }
  if (!any_digit) return 0.0;
  const char* number_end = p;
  long long exponent = 0;
  if (p < end && (*p == 'E' || *p == 'e')) {
    const char* q = p + 1;
    bool exponent_negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
      exponent_negative = *q == '-';
      ++q;
    }
    if (q < end && IsDigit(*q)) {
      for (; q < end && IsDigit(*q); ++q) {
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      }
      if (exponent_negative) exponent = -exponent;
      number_end = q;
    }
  }
  double magnitude = 0.0;
  const auto parsed = std::from_chars(mantissa, number_end, magnitude);
  if (parsed.ec == std::errc::result_out_of_range) {
    // The position of the first significant digit tells overflow from
    // underflow: 10^scale <= magnitude < 10^(scale + 1).
    const long long scale = (whole_digits > 0 ? whole_digits - 1 : -leading_zeros - 1) + exponent;
    magnitude = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace console
