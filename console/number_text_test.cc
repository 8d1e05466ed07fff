/*
 * Checks the conversions between doubles and text in three ways: tables of expected results, round
 * trips compared bit by bit, and comparison with the standard library's own conversions. A round
 * trip alone would accept more digits than needed, which the tables and the library comparison
 * would show. The last two tests aim at the short ways through both conversions, and at the values
 * and texts where these give way to the general ones.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace console {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct FormatCase {
  double value;
  const char* text;
  // nullptr leaves the fixed form unchecked.
  const char* fixed;
};

// The exponent of the first digit picks the form: 1e15 has 15 and stays plain, 1e16 has 16 and
// does not; 1e-10 stays plain, 2e-11 does not. The literal 9007199254740993 lies halfway between
// two doubles and is already ...992 before the conversion sees it.
TEST(NumberTextTest, FormsOfNumberToText) {
  static const FormatCase kCases[] = {
      {5, " 5", " 5"},
      {-2.5, "-2.5", "-2.5"},
      {0.25, " .25", " .25"},
      {0.5, " .5", " .5"},
      {-0.5, "-.5", "-.5"},
      {0.0, " 0", " 0"},
      {-0.0, "-0", "-0"},
      {12.5, " 12.5", " 12.5"},
      {100, " 100", " 100"},
      {0.1, " .1", " .1"},
      {1.0 / 3, " .3333333333333333", " .3333333333333333"},
      {0.00001, " .00001", " .00001"},
      {9007199254740993.0, " 9007199254740992", " 9007199254740992"},
      {1e15, " 1000000000000000", " 1000000000000000"},
      {1e16, " 1E+16", " 10000000000000000"},
      {-1.5e16, "-1.5E+16", "-15000000000000000"},
      {1e20, " 1E+20", " 100000000000000000000"},
      {1e-10, " .0000000001", " .0000000001"},
      {2e-11, " 2E-11", " .00000000002"},
      {-1.25e-100, "-1.25E-100", nullptr},
      {1.7976931348623157e308, " 1.7976931348623157E+308", nullptr},
      {5e-324, " 5E-324", nullptr},
      {kInf, " 1E+999", " 1E+999"},
      {-kInf, "-1E+999", "-1E+999"},
      {std::nan(""), " NaN", " NaN"},
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(NumberToText(c.value), c.text) << c.value;
    if (c.fixed != nullptr) {
      EXPECT_EQ(NumberToFixedText(c.value), c.fixed) << c.value;
    }
  }
}

TEST(NumberTextTest, FixedTextOfExtremesHasNoExponent) {
  const std::string large = NumberToFixedText(1e308);
  // The sign place, the 1 and 308 zeros.
  EXPECT_EQ(large.size(), 310u);
  EXPECT_EQ(large.substr(0, 3), " 10");
  EXPECT_EQ(large.find_first_not_of('0', 2), std::string::npos);
  const std::string tiny = NumberToFixedText(5e-324);
  EXPECT_EQ(tiny.substr(0, 2), " .");
  EXPECT_EQ(tiny.back(), '5');
  // The sign place and the point, then 323 zeros and the 5.
  EXPECT_EQ(tiny.size(), 2u + 324u);
}

struct ScanCase {
  const char* text;
  double value;
};

// An exponent mark without digits is dropped, so "1e+" gives 1. The huge exponents stop
// accumulating once they reach 100000, so they cannot overflow the counter. The last text has more
// than 15 digits, leading zeros included, and so takes the general conversion.
TEST(NumberTextTest, TextToNumberScansItsOwnForm) {
  static const ScanCase kCases[] = {
      {"", 0},
      {"     ", 0},
      {"   12.50", 12.5},
      {"12.50   ", 12.5},
      {"-3", -3},
      {"+3", 3},
      {" - 3", 0},
      {".5", 0.5},
      {"5.", 5},
      {"-.25", -0.25},
      {"1 000", 1},
      {"1,5", 1},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-1", 0.25},
      {"5.e2", 500},
      {"1e", 1},
      {"1e+", 1},
      {"1E 3", 1},
      {"1x", 1},
      {".", 0},
      {"-", 0},
      {"e5", 0},
      {"inf", 0},
      {"-infinity", 0},
      {"nan", 0},
      {"NAN", 0},
      {"0x1A", 0},
      {"0x1p3", 0},
      {"\t5", 0},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1E+999", kInf},
      {"0.0000001e310", 1e303},
      {"1e99999999999999999999", kInf},
      {"1e-99999999999999999999", 0},
      {"000000000000000000000000000000001", 1},
  };
  for (const ScanCase& c : kCases) {
    EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(NumberTextTest, UnderflowKeepsTheSign) {
  const double negative = TextToNumber("-1e-400");
  // Holds for -0 as well as 0, so the sign needs the signbit check below.
  EXPECT_EQ(negative, 0.0);
  EXPECT_TRUE(std::signbit(negative));
  EXPECT_FALSE(std::signbit(TextToNumber("1e-400")));
  EXPECT_TRUE(std::signbit(TextToNumber("-0")));
  EXPECT_TRUE(std::signbit(TextToNumber("  -0.000")));
}

void ExpectRoundTrip(double value) {
  const double back = TextToNumber(NumberToText(value));
  // Compares bits because == would take -0 for 0.
  EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(value)) << NumberToText(value);
  const double fixed_back = TextToNumber(NumberToFixedText(value));
  EXPECT_EQ(std::bit_cast<uint64_t>(fixed_back), std::bit_cast<uint64_t>(value))
      << NumberToFixedText(value);
}

TEST(NumberTextTest, RoundTripIsBitExactOverAwkwardValues) {
  // Includes both sides of limits: the largest subnormal and the smallest normal double, the
  // neighbours of 2^53, and the doubles just below 1e16 (still plain) and 1e-10 (already in
  // exponent form).
  static const double kValues[] = {
      0.0,
      -0.0,
      0.1,
      0.2,
      0.3,
      0.1 + 0.2,
      1.0 / 3,
      2.0 / 3,
      -1.0 / 7,
      1e23,
      8.41e21,
      5e-324,
      -5e-324,
      2.2250738585072009e-308,
      2.2250738585072014e-308,
      1.7976931348623157e308,
      -1.7976931348623157e308,
      9007199254740991.0,
      9007199254740992.0,
      9007199254740994.0,
      std::nextafter(1.0, 2.0),
      std::nextafter(1.0, 0.0),
      std::nextafter(1e16, 0.0),
      std::nextafter(1e-10, 0.0),
      123456789.123456789,
      0.000123456789,
      1e15 + 0.5,
      4.35,
      2.675,
      kInf,
      -kInf,
  };
  for (double value : kValues) ExpectRoundTrip(value);
}

TEST(NumberTextTest, RoundTripIsBitExactOverRandomBitPatterns) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    // " NaN" reads back as 0, so a NaN cannot round trip.
    if (std::isnan(value)) continue;
    ExpectRoundTrip(value);
  }
}

// The conversions the library gives, as NumberToFixedText writes them: a
// sign place first, no zero before the point.
double LibraryValue(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string LibraryFixedText(double value) {
  char digits[400];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::fixed);
  std::string text(digits, written.ptr);
  // Drops the zero of "0.25" but keeps a lone "0".
  if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  return (std::signbit(value) ? "-" : " ") + text;
}

// Field values with few digits take the short ways through both
// conversions; random decimals of every length up to 17 digits on either
// side of the point, and the doubles next to them, must come out exactly as
// the general conversions give them.
TEST(NumberTextTest, ShortDecimalsConvertAsTheGeneralWay) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 50000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const int whole = static_cast<int>(random() % 18);
    const int fraction = static_cast<int>(random() % 18);
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
    if (whole == 0 || fraction > 0) text += '.';
    // With both counts zero the second condition still adds one digit, so the text is never a bare
    // point.
    for (int d = 0; d < fraction || (whole == 0 && d == 0); ++d) {
      text += static_cast<char>('0' + random() % 10);
    }
    const double expected = LibraryValue(text);
    ASSERT_EQ(std::bit_cast<uint64_t>(TextToNumber(text)), std::bit_cast<uint64_t>(expected))
        << text;
    // The neighbours usually need 16 or 17 digits, such as 1.0000000000000002 next to 1, which the
    // short search does not find.
    for (const double value :
         {expected, std::nextafter(expected, kInf), std::nextafter(expected, -kInf)}) {
      // NumberToText uses the exponent form outside this range, where the library's fixed text
      // would not match it.
      if (value == 0 || std::fabs(value) >= 1e16 || std::fabs(value) < 1e-10) continue;
      ASSERT_EQ(NumberToFixedText(value), LibraryFixedText(value)) << text;
      ASSERT_EQ(NumberToText(value), LibraryFixedText(value)) << text;
    }
  }
}

TEST(NumberTextTest, ShortWaysEndAtTheirLimits) {
  // 2^50 - 1 is found by the short search at once, while 2^50 is already past its limit. 0.3 is
  // found as 3 / 10; 0.1 + 0.2 is 0.30000000000000004 and goes to the general conversion.
  static const double kValues[] = {
      0x1p50,           0x1p50 - 1,      0x1p50 + 2,          0x1p53 - 1,
      1125899906842.5,  1125899906842.7, 112589990684.25,     0.00000000012345,
      99999999999999.9, 1e-10,           0.1 + 0.2,           0.3,
      1.0 / 3,          2.675,           123456789.123456789,
  };
  for (const double value : kValues) {
    EXPECT_EQ(NumberToFixedText(value), LibraryFixedText(value)) << value;
    EXPECT_EQ(NumberToFixedText(-value), LibraryFixedText(-value)) << value;
  }
  // The short reading takes 15 digits at most and counts zeros too: the first text fits, while
  // "1.000000000000000" has 16 and goes the general way.
  static const char* const kTexts[] = {
      "123456789012345",   "1234567890123456",         "12345678901234567",
      "9007199254740993",  ".0000000000000000000001",  ".00000000000000000000001",
      "1.000000000000000", "100000000000000000000000", "0.1000000000000000055511151231257827",
  };
  for (const char* text : kTexts) {
    EXPECT_EQ(std::bit_cast<uint64_t>(TextToNumber(text)),
              std::bit_cast<uint64_t>(LibraryValue(text)))
        << text;
  }
}

}  // namespace
}  // namespace console
