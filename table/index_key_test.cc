#include "table/index_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "table/byte_order.h"

namespace table {
namespace {

std::string Hex(const uint8_t* bytes, int count) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

TEST(PackedDecimal, TextScansToSignExponentAndDigits) {
  static const struct {
    const char* text;
    const char* packed;
  } kCases[] = {
      {"0", "000000000000"},
      {"", "000000000000"},
      {"  -0.000", "000000000000"},
      {"1", "401000000000"},
      {"12.5", "411250000000"},
      {"-3", "C03000000000"},
      {"0.001", "3D1000000000"},
      {"-.05", "BE5000000000"},
      {"   007.25", "407250000000"},
      {"1234567890123", "4C1234567890"},  // digits past ten cut, the exponent kept
      {"12.34.5", "411234000000"},        // a second point ends the number
      {"12 34", "411200000000"},          // a blank after the digits ends it
      {"--5", "000000000000"},            // a second sign ends it
      {"5-", "405000000000"},
      {"1e5", "451000000000"},  // an exponent scales the digits
      {"1.5E+20", "541500000000"},
      {"-2.5E-11", "B52500000000"},
      {"1E-80", "000000000000"},  // below the smallest packed value
      {"1x5", "401000000000"},    // any other letter ends the number
  };
  for (const auto& c : kCases) {
    auto packed = TextToPacked(c.text);
    EXPECT_EQ(Hex(packed.data(), kPackedSize), c.packed) << "text \"" << c.text << "\"";
  }
}

TEST(PackedDecimal, TextFormFillsTheWidth) {
  static const struct {
    const char* text;
    int width;
    const char* form;
  } kCases[] = {
      {"12.5", 8, "12.50000"},    {"-3", 8, "-3.00000"},
      {"0", 8, "0.000000"},       {"0.001", 8, ".0010000"},
      {"1234567", 8, "1234567."}, {"12345", 3, "123"},
      {"-12", 3, "-12"},          {"99", 1, "9"},
      {"0.5", 4, ".500"},         {"1234567890", 12, "1234567890.0"},
  };
  for (const auto& c : kCases) {
    auto packed = TextToPacked(c.text);
    EXPECT_EQ(PackedToText(packed.data(), c.width), c.form) << c.text << " width " << c.width;
  }
}

// Values in ascending order; each key form must sort them so.
TEST(KeyCompare, NumericKeysOrderByValue) {
  const double kInf = std::numeric_limits<double>::infinity();
  const std::vector<double> doubles = {-kInf,  -1e300, -2.5, -1, -1e-300, -0.0, 0.0,
                                       1e-300, 0.5,    1,    2,  1e300,   kInf};
  KeyLayout layout{KeyForm::kDouble, 8, 0};
  for (size_t i = 0; i < doubles.size(); ++i) {
    for (size_t j = 0; j < doubles.size(); ++j) {
      uint8_t a[8], b[8];
      PutDouble(a, doubles[i]);
      PutDouble(b, doubles[j]);
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(CompareKey(layout, SearchKeyOfEntry(layout, a), b), expected)
          << doubles[i] << " vs " << doubles[j];
    }
  }
  const std::vector<const char*> packed = {"-5000", "-12.5", "-12",  "-1", "-0.001", "0",   ".0001",
                                           "0.5",   "1",     "9.99", "10", "12",     "5000"};
  KeyLayout layout2{KeyForm::kPacked, 6, 8};
  for (size_t i = 0; i < packed.size(); ++i) {
    for (size_t j = 0; j < packed.size(); ++j) {
      auto a = TextToPacked(packed[i]);
      auto b = TextToPacked(packed[j]);
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(CompareKey(layout2, SearchKeyOfEntry(layout2, a.data()), b.data()), expected)
          << packed[i] << " vs " << packed[j];
    }
  }
}

// Another writer's (or a damaged file's) packed decimals need not be in the
// normal form; they still compare by the value they spell.
TEST(KeyCompare, PackedKeysOutOfTheirNormalFormCompareByValue) {
  struct Case {
    std::array<uint8_t, 6> stored;
    const char* text;
    int expected;  // stored against the text's key
  };
  static const Case kCases[] = {
      {{0x40, 0x04, 0, 0, 0, 0}, "0.4", 0},          // 0.04 x 10^1
      {{0x41, 0x00, 0x12, 0, 0, 0}, "0.12", 0},      // 0.0012 x 10^2
      {{0xC0, 0x04, 0, 0, 0, 0}, "-0.4", 0},         // negative
      {{0x45, 0, 0, 0, 0, 0}, "0", 0},               // no digits: zero
      {{0x40, 0x04, 0, 0, 0, 0}, "0.5", -1},         // 0.4 < 0.5
      {{0x40, 0x04, 0, 0, 0, 0}, "0.39", 1},         // 0.4 > 0.39
      {{0xC0, 0x04, 0, 0, 0, 0}, "-0.39", -1},       // -0.4 < -0.39
      {{0x42, 0x00, 0x00, 0x99, 0, 0}, "0.099", 0},  // 0.000099 x 10^3
  };
  KeyLayout layout{KeyForm::kPacked, 6, 8};
  for (const Case& c : kCases) {
    const auto key = TextToPacked(c.text);
    EXPECT_EQ(CompareKey(layout, SearchKeyOfEntry(layout, key.data()), c.stored.data()),
              -c.expected)
        << c.text;
    EXPECT_EQ(CompareKey(layout, SearchKeyOfEntry(layout, c.stored.data()), key.data()), c.expected)
        << c.text;
  }
}

TEST(KeyCompare, CharacterKeysCompareUnsignedOverTheSearchLength) {
  KeyLayout layout{KeyForm::kCharacter, 4, 0};
  const uint8_t entry[4] = {'A', 'B', 0xE9, ' '};
  EXPECT_EQ(CompareKey(layout, MakeSearchKey(layout, "AB", false), entry), 0);
  EXPECT_LT(CompareKey(layout, MakeSearchKey(layout, "AB", true), entry), 0);
  EXPECT_LT(CompareKey(layout, MakeSearchKey(layout, "AB\x7F", false), entry), 0);
  EXPECT_GT(CompareKey(layout, MakeSearchKey(layout, "AB\xEA", false), entry), 0);
  // A longer text is cut to the key length.
  EXPECT_EQ(CompareKey(layout, MakeSearchKey(layout, "AB\xE9 XYZ", false), entry), 0);
}

// The first differing byte decides, as an unsigned byte, wherever it lies
// against the eight-byte steps of the comparison; bytes past the length
// take no part.
TEST(KeyCompare, CharacterBytesOrderByTheirFirstDifference) {
  static const int kLengths[] = {1, 7, 8, 9, 12, 16, 17, 100};
  static const std::pair<uint8_t, uint8_t> kPairs[] = {{0x00, 0x01}, {0x7F, 0x80}, {0x00, 0xFF}};
  for (int length : kLengths) {
    for (int at = 0; at < length; ++at) {
      for (auto [low, high] : kPairs) {
        std::array<uint8_t, 104> a, b;
        a.fill('M');
        b.fill('M');
        a[at] = low;
        b[at] = high;
        // Later bytes point the other way.
        for (int k = at + 1; k < 104; ++k) {
          a[k] = 0xFF;
          b[k] = 0x00;
        }
        EXPECT_EQ(CompareBytes(a.data(), b.data(), length), -1) << length << " at " << at;
        EXPECT_EQ(CompareBytes(b.data(), a.data(), length), 1) << length << " at " << at;
        EXPECT_EQ(CompareBytes(a.data(), b.data(), at), 0) << length << " at " << at;
      }
    }
  }
}

TEST(KeyText, EachFormGivesItsText) {
  uint8_t d[8];
  PutDouble(d, -12.25);
  EXPECT_EQ(KeyText({KeyForm::kDouble, 8, 0}, d), "-12.25");
  auto p = TextToPacked("-12.25");
  EXPECT_EQ(KeyText({KeyForm::kPacked, 6, 7}, p.data()), "-12.250");
  const uint8_t c[3] = {'a', 0, 'b'};
  EXPECT_EQ(KeyText({KeyForm::kCharacter, 3, 0}, c), std::string("a\0b", 3));
}

}  // namespace
}  // namespace table
