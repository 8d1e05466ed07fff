/*
 * Checks the on-air rules through tables of cases, each row holding the texts of a record, a UTC
 * moment and the expected answer. One loop per table calls a single function of db/on_air.h and
 * prints the row's inputs when the answer differs. The functions keep no state between calls, so
 * the rows are independent and may stand in any order. Most rows sit in pairs around a boundary:
 * the last minute that counts and the first that does not.
 */
#include "db/on_air.h"

#include <gtest/gtest.h>

namespace db {
namespace {

// Weekday numbers as UtcMinute counts them, from Monday as 1. Thursday and Friday have no name
// here and appear in the rows as 4 and 5.
constexpr int kMo = 1, kTu = 2, kWe = 3, kSa = 6, kSu = 7;

// The minute of the day, so that rows can be read as clock times: At(14, 30) is 14 * 60 + 30 =
// 870. Nothing checks the range; At(24, 0) would give 1440, one past the last minute UtcMinute
// allows.
int At(int hours, int minutes) { return hours * 60 + minutes; }

// The all-day rows with DAYS Sa show how the start day is found. For 1200-1200, Sunday 11:00 is
// minute 660, before START at 720, so it belongs to the broadcast begun on Saturday and is on. At
// Sunday 12:00 a new broadcast would begin, and Sunday is not named, so it is off.
TEST(OnAirTest, BroadcastOnAir) {
  static const struct {
    const char* start;
    const char* stop;
    const char* days;
    // The day of the question, not the day the broadcast started; the two differ in the rows after
    // midnight.
    int weekday;
    int minute;
    bool on;
  } kCases[] = {
      // START <= now < STOP, the same day.
      {"1430", "1530", "", kMo, At(14, 30), true},
      {"1430", "1530", "", kMo, At(15, 29), true},
      {"1430", "1530", "", kMo, At(15, 30), false},
      {"1430", "1530", "", kMo, At(14, 29), false},
      // STOP 2400 is midnight.
      {"2200", "2400", "", kMo, At(23, 59), true},
      {"2200", "2400", "", kMo, At(0, 0), false},
      // Across midnight: START to 2400, then 0000 to STOP.
      {"2300", "0100", "", kMo, At(23, 0), true},
      {"2300", "0100", "", kMo, At(0, 0), true},
      {"2300", "0100", "", kMo, At(0, 59), true},
      {"2300", "0100", "", kMo, At(1, 0), false},
      {"2300", "0100", "", kMo, At(22, 59), false},
      // STOP 0000 ends at midnight as 2400 does.
      {"2300", "0000", "", kMo, At(23, 30), true},
      {"2300", "0000", "", kMo, At(0, 0), false},
      // All day: 0000-2400, and a START equal to STOP.
      {"0000", "2400", "", kSu, At(0, 0), true},
      {"0000", "2400", "", kSu, At(23, 59), true},
      {"1200", "1200", "", kSu, At(11, 59), true},
      {" 0000", "2400 ", "", kSu, At(5, 0), true},
      // Day names, any case.
      {"1430", "1530", "Sa", kSa, At(15, 0), true},
      {"1430", "1530", "Sa", kSu, At(15, 0), false},
      {"1430", "1530", "sa", kSa, At(15, 0), true},
      // Ranges, also wrapping past Sunday.
      {"1430", "1530", "Mo-Fr", 5, At(15, 0), true},
      {"1430", "1530", "Mo-Fr", kSa, At(15, 0), false},
      {"1430", "1530", "We-Mo", kSu, At(15, 0), true},
      {"1430", "1530", "We-Mo", kMo, At(15, 0), true},
      {"1430", "1530", "We-Mo", kTu, At(15, 0), false},
      {"1430", "1530", "1-5", kTu, At(15, 0), true},
      // Lists, runs and digits.
      {"1430", "1530", "Mo,We", kWe, At(15, 0), true},
      {"1430", "1530", "Mo,We", kTu, At(15, 0), false},
      {"1430", "1530", "Mo-We,Su", kSu, At(15, 0), true},
      {"1430", "1530", "SaSu", kSu, At(15, 0), true},
      {"1430", "1530", "SaSu", 5, At(15, 0), false},
      {"1430", "1530", "1245", 4, At(15, 0), true},
      {"1430", "1530", "1245", kWe, At(15, 0), false},
      {"1430", "1530", "7", kSu, At(15, 0), true},
      // After midnight the day the broadcast started decides.
      {"2300", "0100", "Mo", kTu, At(0, 30), true},
      {"2300", "0100", "Mo", kMo, At(0, 30), false},
      {"2300", "0100", "Mo", kMo, At(23, 30), true},
      {"2300", "0100", "Su", kMo, At(0, 30), true},
      {"1200", "1200", "Sa", kSu, At(11, 0), true},
      {"1200", "1200", "Sa", kSu, At(12, 0), false},
      // DAYS of another form: possibly on the air, the times decide.
      {"1430", "1530", "irr", kMo, At(15, 0), true},
      {"1430", "1530", "Ram", kMo, At(15, 0), true},
      {"1430", "1530", "1.Sa", kMo, At(15, 0), true},
      {"1430", "1530", "25Dec", kMo, At(15, 0), true},
      {"1430", "1530", "harm", kMo, At(15, 0), true},
      {"1430", "1530", "Mo-", kMo, At(15, 0), true},
      {"1430", "1530", "Mo,", kMo, At(15, 0), true},
      {"1430", "1530", "8", kMo, At(15, 0), true},
      {"1430", "1530", "irr", kMo, At(16, 0), false},
      // Times that are no times: off the air.
      {"", "1530", "", kMo, At(15, 0), false},
      {"1430", "", "", kMo, At(15, 0), false},
      {"2400", "0100", "", kMo, At(0, 30), false},
      {"1460", "1530", "", kMo, At(15, 0), false},
      {"14:30", "1530", "", kMo, At(15, 0), false},
      {"143", "1530", "", kMo, At(15, 0), false},
  };
  // EXPECT_EQ lets the loop go on after a failure, so one run reports each row that is wrong.
  for (const auto& c : kCases) {
    EXPECT_EQ(BroadcastOnAir(c.start, c.stop, c.days, {c.weekday, c.minute}), c.on)
        << c.start << "-" << c.stop << " [" << c.days << "] day " << c.weekday << " minute "
        << c.minute;
  }
}

// Checks the mask itself, which the on-air answers above show one day at a time. We-Mo gives 0x7D,
// all seven bits but bit 1 for Tuesday; Tu,Th-Sa gives 0x02 + 0x08 + 0x10 + 0x20 = 0x3A.
TEST(OnAirTest, WeekdaysOfEachForm) {
  static const struct {
    const char* days;
    // An int, because -1 has to lie outside the values 0 to 255 a uint8_t can hold.
    int weekdays;  // -1: not days
  } kCases[] = {
      {"", 0x7F},      {"   ", 0x7F},   {"Mo", 0x01},     {"Su", 0x40},    {"Mo-Fr", 0x1F},
      {"We-Mo", 0x7D}, {"Su-Mo", 0x41}, {"Mo-Mo", 0x01},  {"SaSu", 0x60},  {"Mo,We", 0x05},
      {"1245", 0x1B},  {"135", 0x15},   {"MoWeFr", 0x15}, {"mo-fr", 0x1F}, {"Tu,Th-Sa", 0x3A},
      {"irr", -1},     {"1.Sa", -1},    {"25Dec", -1},    {"0", -1},       {"Mo Fr", -1},
      {"Mo--Fr", -1},  {"Mo-FrSa", -1}, {",Mo", -1},      {"Mon", -1},     {"altSa", -1},
  };
  for (const auto& c : kCases) {
    const std::optional<uint8_t> weekdays = WeekdaysOf(c.days);
    // The conditional widens the mask to int, so an empty optional becomes -1 and cannot be
    // mistaken for a mask.
    EXPECT_EQ(weekdays ? *weekdays : -1, c.weekdays) << "[" << c.days << "]";
  }
}

// The hour is counted in whole minutes: an airing at 1430 (870) is 59 minutes old at 15:29 (929)
// and still due, and 60 minutes old at 15:30 (930) and no longer due. The hour does not reach back
// over midnight, so Monday's 2330 is not due on Tuesday at 00:10.
TEST(OnAirTest, DxAiringDue) {
  static const struct {
    const char* day;
    const char* start;
    // Compared with the day the text names; no row expects an airing of another day to be due.
    int weekday;
    int minute;
    bool due;
  } kCases[] = {
      // Today's airings from an hour ago on.
      {"Tue", "1430", kTu, At(14, 30), true},
      {"Tue", "1430", kTu, At(15, 29), true},
      {"Tue", "1430", kTu, At(15, 30), false},
      {"Tue", "2330", kTu, At(8, 0), true},
      {"Tue", "0000", kTu, At(0, 0), true},
      {"TUE", "1430", kTu, At(14, 0), true},
      {"tue ", "1430", kTu, At(14, 0), true},
      // Other days, also yesterday's airing just before midnight.
      {"Wed", "1430", kTu, At(14, 0), false},
      {"Mon", "2330", kTu, At(0, 10), false},
      {"Sun", "1000", kSu, At(10, 0), true},
      // A day or time that cannot be read.
      {"Tu", "1430", kTu, At(14, 0), false},
      {"Tue", "", kTu, At(14, 0), false},
      {"Tue", "2400", kTu, At(14, 0), false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DxAiringDue(c.day, c.start, {c.weekday, c.minute}), c.due)
        << c.day << " " << c.start << " day " << c.weekday << " minute " << c.minute;
  }
}

}  // namespace
}  // namespace db
