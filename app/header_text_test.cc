/*
 * Two tables of inputs and expected texts pin down the file name and record count formats, edge
 * cases included.
 */
#include "app/header_text.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DisplayFileNameTest, NormalisesNamesOfBothKinds) {
  static const struct {
    const char* name;
    const char* kind;
    const char* shown;
  } kCases[] = {
      {"swsked", "DBF", "SWSKED.DBF"},
      {"timesked", "NDX", "TIMESKED.NDX"},
      {"c:\\data\\dxshows.dbf", "DBF", "C:DXSHOWS.DBF"},
      {"  SWSKED  ", "NDX", "SWSKED.NDX"},
      {"", "NDX", "              "},
      {"   ", "DBF", "              "},
      {"sked.", "NDX", "SKED.NDX"},
      {"sked.old", "NDX", "SKED.OLD"},
      {"a.b.", "DBF", "A.B."},
      {"data\\sub\\x", "DBF", "X.DBF"},
      // A backslash in the last place is not a directory separator.
      {"dir\\", "DBF", "DIR\\.DBF"},
      // A colon in the first place is no drive prefix.
      {":x", "DBF", ":X.DBF"},
      {"d:", "NDX", "D:.NDX"},
      {"e:\\", "NDX", "E:\\.NDX"},
  };
  // The quotes in the failure message tell the empty name from the one made of blanks.
  for (const auto& c : kCases) {
    EXPECT_EQ(DisplayFileName(c.name, c.kind), c.shown) << '"' << c.name << '"';
  }
}

TEST(RecordCountTextTest, UsesThePictureAndShowsLargeCountsInFull) {
  // 1234.9 shows that the fraction is cut, not rounded. 9999999 is the last count that fits nine
  // characters; 10000000 takes ten and is not shortened. 4294967295 is beyond a signed 32-bit
  // integer.
  static const struct {
    double count;
    const char* text;
  } kCases[] = {
      {0, "        0"},
      {7, "        7"},
      {999, "      999"},
      {1000, "    1,000"},
      {1234, "    1,234"},
      {1234.9, "    1,234"},
      {999999, "  999,999"},
      {1000000, "1,000,000"},
      {9999999, "9,999,999"},
      {10000000, "10,000,000"},
      {4294967295.0, "4,294,967,295"},
  };
  for (const auto& c : kCases) EXPECT_EQ(RecordCountText(c.count), c.text) << c.count;
}

}  // namespace
}  // namespace app
