// The text helpers: fitting a text to a width, alone and onto a line.
#include "db/text_util.h"

#include <gtest/gtest.h>

namespace db {
namespace {

TEST(TextUtilTest, FitPadsOrCutsToTheWidth) {
  struct Case {
    const char* text;
    int width;
    const char* fitted;
  };
  static const Case kCases[] = {
      {"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"abc", 3, "abc"},
      {"", 2, "  "},       {"abc", 0, ""},       {"abc", -1, ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Fit(c.text, c.width), c.fitted) << c.text << " " << c.width;
    std::string line = "[";
    AppendFit(line, c.text, c.width);
    EXPECT_EQ(line, std::string("[") + c.fitted) << c.text << " " << c.width;
  }
}

}  // namespace
}  // namespace db
