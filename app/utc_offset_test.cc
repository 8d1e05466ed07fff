/*
 * Checks the offset and clock functions on fixed values, with no file or system clock involved.
 * The offset tests build the eight stored bytes themselves and compare the result with either the
 * whole double or the single byte divided by 4; the clock tests check text, weekday and minute
 * together.
 */
#include "app/utc_offset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace app {
namespace {

// Lays the double out lowest byte first by shifting, so the result is the same whatever the byte
// order of the machine.
std::array<uint8_t, 8> DoubleBytes(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::array<uint8_t, 8> bytes{};
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return bytes;
}

TEST(UtcOffsetTest, ReadsTheByteAtOffset38WhenNoWholeHourIsStored) {
  static const struct {
    uint8_t byte;
    int offset;
  } kCases[] = {{20, 5}, {23, 5}, {3, 0}, {0, 0}, {16, 4}, {32, 8}, {255, 63}};
  for (const auto& c : kCases) {
    // Only byte 38 set: bytes 32-39 then spell no whole number of hours.
    std::array<uint8_t, 8> bytes{};
    // As the second highest byte it leaves the exponent tiny, so 20 spells a fraction close to 0.
    // With byte 0 the double is 0.0, and both ways give 0.
    bytes[6] = c.byte;
    EXPECT_EQ(UtcOffsetFromBytes(c.byte, bytes), c.offset) << int{c.byte};
    EXPECT_EQ(UtcOffsetFromBytes(c.byte, std::nullopt), c.offset) << int{c.byte};
  }
}

TEST(UtcOffsetTest, TakesAStoredWholeHourAsItIs) {
  static const struct {
    double stored;
    int offset;
  } kCases[] = {{-5, -5}, {1, 1}, {10, 10}, {5, 5}, {0, 0}, {23, 23}, {-23, -23}};
  // -5 tells the two ways apart: its byte 6 is 0x14 = 20, which alone would give 5.
  for (const auto& c : kCases) {
    const std::array<uint8_t, 8> bytes = DoubleBytes(c.stored);
    EXPECT_EQ(UtcOffsetFromBytes(bytes[6], bytes), c.offset) << c.stored;
  }
}

TEST(UtcOffsetTest, FallsBackForValuesThatAreNoHourOffset) {
  // 24 and -24 lie just outside the range and 5.5 is not whole; for 5.5 byte 6 is 22, which gives
  // 5.
  for (double stored : {24.0, -24.0, 5.5, 1e300}) {
    const std::array<uint8_t, 8> bytes = DoubleBytes(stored);
    EXPECT_EQ(UtcOffsetFromBytes(bytes[6], bytes), bytes[6] / 4) << stored;
  }
  // A quiet NaN, lowest byte first.
  std::array<uint8_t, 8> not_a_number{0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
  EXPECT_EQ(UtcOffsetFromBytes(0xF8, not_a_number), 0xF8 / 4);
}

TEST(UtcTimeTest, AddsTheOffsetAndWrapsTheHour) {
  static const struct {
    const char* local;
    int offset;
    const char* utc;
  } kCases[] = {
      {"21:15:30", 5, "02:15:30"},   {"04:59:59", 5, "09:59:59"}, {"02:00:00", -5, "21:00:00"},
      {"00:00:00", 0, "00:00:00"},   {"23:59:59", 1, "00:59:59"}, {"12:34:56", 63, "03:34:56"},
      {"00:30:00", -23, "01:30:00"},
  };
  for (const auto& c : kCases) EXPECT_EQ(UtcTime(c.local, c.offset), c.utc) << c.local;
}

// The weekday and minute follow the hour across midnight either way, and
// across the end of a month and a year.
TEST(UtcClockTest, FromTheLocalClockAndTheOffset) {
  static const struct {
    console::Date today;
    const char* local;
    int offset;
    const char* time;
    int weekday;
    int minute;
  } kCases[] = {
      {{1998, 7, 4}, "21:15:30", 5, "02:15:30", 7, 2 * 60 + 15},
      {{1998, 7, 4}, "18:59:59", 5, "23:59:59", 6, 23 * 60 + 59},
      {{1998, 7, 4}, "02:00:00", -5, "21:00:00", 5, 21 * 60},
      {{2026, 12, 31}, "23:30:00", 1, "00:30:00", 5, 30},
      {{2027, 1, 1}, "00:10:00", -1, "23:10:00", 4, 23 * 60 + 10},
      {{2000, 2, 28}, "20:00:00", 8, "04:00:00", 2, 4 * 60},
      {{2026, 12, 22}, "12:34:56", 0, "12:34:56", 2, 12 * 60 + 34},
      {{2026, 12, 22}, "12:00:00", 63, "03:00:00", 5, 3 * 60},
  };
  // For 12:00 and 63, the sum 75 is three days and 3 hours, so Tuesday becomes Friday.
  for (const auto& c : kCases) {
    const UtcClock clock = UtcClockFromLocal(c.today, c.local, c.offset);
    EXPECT_EQ(clock.time, c.time) << c.local << " " << c.offset;
    EXPECT_EQ(clock.now.weekday, c.weekday) << c.local << " " << c.offset;
    EXPECT_EQ(clock.now.minute, c.minute) << c.local << " " << c.offset;
  }
}

TEST(UtcClockTest, FromTheSystemsUtcMoment) {
  // One-digit values show that each part is padded to two digits.
  const UtcClock clock = UtcClockFromMoment({{2026, 12, 22}, 2, 9, 5, 7});
  EXPECT_EQ(clock.time, "09:05:07");
  EXPECT_EQ(clock.now.weekday, 2);
  EXPECT_EQ(clock.now.minute, 9 * 60 + 5);
}

}  // namespace
}  // namespace app
