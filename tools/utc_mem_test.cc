/*
 * Checks the UTC.MEM code from its pure functions outwards: image, parsing, zone conversion and
 * wording first, then the file write and the command in a temporary directory. The file tests run
 * on console::FaultSystem, which can make a write fail and counts open files; the command tests
 * put a db::JournalSystem over it and catch the output in string streams. Expected file contents
 * come from UtcMemImage, so they rest on the byte-by-byte image test. The command always gets
 * arguments here, so no result depends on the machine's time zone.
 */
#include "tools/utc_mem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "db/journal_system.h"
#include "table/byte_order.h"

namespace tools {
namespace {

// Reads the value field back at its literal offset 32 instead of sharing a constant with the
// writer, so a moved field shows up as a failure.
double StoredDouble(const std::string& image) {
  return table::GetDouble(reinterpret_cast<const uint8_t*>(image.data()) + 32);
}

class UtcMemTest : public console::testing::TempDirTest {
 protected:
  // The base class is constructed first, so dir_ is ready when this copy is made. A string lets
  // the tests append "/UTC.MEM" and fill the context directly.
  const std::string directory_ = dir_.string();
};

TEST(UtcMemImageTest, HeaderBytesValueAndEndMark) {
  const std::string image = UtcMemImage(5);
  ASSERT_EQ(image.size(), 41u);
  // The length is given because the literal holds zeros; without it the string would end after the
  // nine letters.
  EXPECT_EQ(image.substr(0, 11), std::string("UTCOFFSET\0\0", 11));
  EXPECT_EQ(static_cast<uint8_t>(image[11]), 0xCE);
  EXPECT_EQ(image.substr(12, 4), std::string(4, '\0'));
  EXPECT_EQ(image[16], 8);
  EXPECT_EQ(image[17], 0);
  EXPECT_EQ(image.substr(18, 14), std::string(14, '\0'));
  // 5.0 is 0x4014000000000000, least significant byte first.
  EXPECT_EQ(image.substr(32, 8), std::string("\0\0\0\0\0\0\x14\x40", 8));
  EXPECT_EQ(static_cast<uint8_t>(image[40]), 0x1A);
}

TEST(UtcMemImageTest, StoredDoubleIsTheOffsetAndByte38AgreesWhereItCan) {
  for (int hours = kMinUtcHours; hours <= kMaxUtcHours; ++hours) {
    const std::string image = UtcMemImage(hours);
    EXPECT_EQ(StoredDouble(image), hours) << hours;
    // Byte 38 is the second highest byte of the double. 4.0 is 0x4010000000000000, so the byte is
    // 16 and gives 4; 8.0 begins 0x4020, so 32 gives 8. Outside these hours it disagrees: 3.0
    // begins 0x4008, and 8 / 4 is 2.
    if (hours == 0 || (hours >= 4 && hours <= 8)) {
      EXPECT_EQ(static_cast<uint8_t>(image[38]) / 4, hours) << hours;
    }
  }
}

// The cases cover both limits and the first value past each, a sign with no digits, doubled signs,
// spaces on either side, which are not skipped, and a number that overflows int.
TEST(ParseUtcHoursTest, AcceptsWholeHoursInRangeOnly) {
  static const struct {
    const char* text;
    std::optional<int> hours;
  } kCases[] = {
      {"5", 5},
      {"-5", -5},
      {"+3", 3},
      {"0", 0},
      {"-0", 0},
      {"23", 23},
      {"-23", -23},
      {"24", std::nullopt},
      {"-24", std::nullopt},
      {"5.5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"five", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseUtcHours(c.text), c.hours) << '"' << c.text << '"';
  }
}

// Signs are opposite on the two sides: a zone east of UTC gives negative hours. The half-hour
// zones, one on each side, check that a negative remainder is refused like a positive one.
TEST(UtcHoursFromZoneOffsetTest, HoursToAddToLocalTime) {
  static const struct {
    long seconds_east;
    std::optional<int> hours;
  } kCases[] = {
      {-5 * 3600, 5},        {3600, -1},       {0, 0}, {19800, std::nullopt},  // +5:30
      {-9000, std::nullopt},                                                   // -2:30
      {14 * 3600, -14},      {-12 * 3600, 12},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(UtcHoursFromZoneOffset(c.seconds_east), c.hours) << c.seconds_east;
  }
}

TEST(UtcRuleTextTest, SignAndPlural) {
  EXPECT_EQ(UtcRuleText(5), "UTC = local time + 5 hours");
  EXPECT_EQ(UtcRuleText(-1), "UTC = local time - 1 hour");
  // Zero is not negative and not one, so it reads with a plus and "hours".
  EXPECT_EQ(UtcRuleText(0), "UTC = local time + 0 hours");
}

TEST_F(UtcMemTest, WritesTheImage) {
  console::FaultSystem system;
  ASSERT_EQ(WriteUtcMem(system, directory_ + "/UTC.MEM", -7), 0);
  EXPECT_EQ(FileBytes("UTC.MEM"), UtcMemImage(-7));
  // The count shows that WriteUtcMem closed the file it created.
  EXPECT_EQ(system.open_files(), 0);
}

TEST_F(UtcMemTest, ReportsAFailedWriteAndClosesTheFile) {
  console::FaultSystem system;
  // Makes the write fail after the file has been created, which is the path where the file still
  // has to be closed.
  system.FailWrite(1, table::kWriteFault);
  EXPECT_EQ(WriteUtcMem(system, directory_ + "/UTC.MEM", 1), table::kWriteFault);
  EXPECT_EQ(system.open_files(), 0);
  // The directory does not exist, so this call fails at the create and never reaches the write.
  EXPECT_EQ(WriteUtcMem(system, directory_ + "/NODIR/UTC.MEM", 1), table::kPathNotFound);
}

TEST_F(UtcMemTest, CommandWritesInTheStartDirectory) {
  console::FaultSystem faults;
  db::JournalSystem system(faults);
  table::TableEngine tables(system);
  expr::ExpressionEngine expressions(tables, system);
  std::ostringstream out, err;
  // The journal system is both the first and the last member, so the command's file goes through
  // it to the fault system.
  SwdbContext context{system, tables, expressions, out, err, directory_, system};
  EXPECT_EQ(UtcCommand(context, {"-3"}), kExitOk) << err.str();
  EXPECT_EQ(FileBytes("UTC.MEM"), UtcMemImage(-3));
  EXPECT_EQ(out.str(), "UTC.MEM written: UTC = local time - 3 hours\n");
}

TEST_F(UtcMemTest, CommandRefusesBadArgumentsWithoutWriting) {
  console::FaultSystem faults;
  db::JournalSystem system(faults);
  table::TableEngine tables(system);
  expr::ExpressionEngine expressions(tables, system);
  // One argument that is not whole, one out of range and one too many. The first element names its
  // type so that the braced ones after it can take the same.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"4.5"}, {"24"}, {"1", "2"}}) {
    std::ostringstream out, err;
    SwdbContext context{system, tables, expressions, out, err, directory_, system};
    EXPECT_EQ(UtcCommand(context, arguments), kExitUsage);
    EXPECT_TRUE(err.str().starts_with("swdb: ")) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  // One check after the loop is enough, since all the runs share the directory and nothing removes
  // files between them.
  EXPECT_FALSE(std::filesystem::exists(directory_ + "/UTC.MEM"));
}

TEST_F(UtcMemTest, CommandReportsAFileThatCannotBeWritten) {
  console::FaultSystem faults;
  db::JournalSystem system(faults);
  table::TableEngine tables(system);
  expr::ExpressionEngine expressions(tables, system);
  std::ostringstream out, err;
  // The start directory is never created, so valid hours get as far as the write and fail there:
  // exit status kExitFailure, not kExitUsage.
  SwdbContext context{system, tables, expressions, out, err, directory_ + "/missing", system};
  EXPECT_EQ(UtcCommand(context, {"2"}), kExitFailure);
  EXPECT_NE(err.str().find("UTC.MEM"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tools
