/*
 * Runs ParseFileName over a table of names and checks, for each, both the status and the text left
 * in the output argument.
 */
#include <gtest/gtest.h>

#include <string>

#include "table/engine_pool.h"

namespace table {
namespace {

struct NameCase {
  std::string name;
  const char* extension;
  StatusCode status;
  std::string prepared;  // when status is 0
};

TEST(ParseFileNameTest, FollowsTheNameRule) {
  // A dot anywhere in the name keeps the extension off, even one in a directory part. So 126
  // letters and a dot pass at 127 bytes, while 123 letters without a dot fail, as only 122 or
  // fewer may take the extension.
  static const NameCase kCases[] = {
      {"sw sked", ".DBF", 0, "SWSKED.DBF"},
      {" timesked ", ".NDX", 0, "TIMESKED.NDX"},
      {"data.v1/swsked", ".DBF", 0, "DATA.V1/SWSKED"},
      {"swsked.dbf", ".NDX", 0, "SWSKED.DBF"},
      {"Mixed.Ext", ".DBF", 0, "MIXED.EXT"},
      // Bit 5 is cleared in every byte from 0x61 up, not only in letters.
      {"\x7b\xe4\x61", ".DBF", 0, "\x5b\xc4\x41.DBF"},
      {"\x60\x40", ".DBF", 0, "\x60\x40.DBF"},
      {std::string(127, 'a'), ".DBF", kFileNameError, ""},
      {std::string(126, 'a') + ".", ".DBF", 0, std::string(126, 'A') + "."},
      {std::string(122, 'a'), ".DBF", 0, std::string(122, 'A') + ".DBF"},
      {std::string(123, 'a'), ".DBF", kFileNameError, ""},
      // Blanks do not count toward the extended length.
      {std::string(122, 'a') + "  ", ".DBF", 0, std::string(122, 'A') + ".DBF"},
      {std::string(128, 'a'), ".DBF", kFileNameError, ""},
      {"", ".DBF", kFileNameError, ""},
      {"   ", ".DBF", kFileNameError, ""},
      {std::string("sw\0sked", 7), ".DBF", kFileNameError, ""},
  };
  for (const NameCase& c : kCases) {
    // No accepted name comes out as this text, since a-z are folded to upper case; finding it
    // after a failing call shows the output was left alone.
    std::string prepared = "unchanged";
    EXPECT_EQ(ParseFileName(c.name, c.extension, prepared), c.status) << c.name;
    EXPECT_EQ(prepared, c.status == 0 ? c.prepared : "unchanged") << c.name;
  }
}

}  // namespace
}  // namespace table
