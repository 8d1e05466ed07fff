// The browser over the sample database that swdb writes.
#include <gtest/gtest.h>

#include <string>

#include "app/browser_test_util.h"
#include "tools/sample.h"

namespace app::testing {
namespace {

using SampleBrowseTest = DatabaseTest;

// The browser opens all four pairs of the sample without a complaint.
TEST_F(SampleBrowseTest, BrowserShowsEveryPair) {
  {
    // The engines that write the sample live only in this block, so they are gone before the
    // browser is constructed on the same system_.
    table::TableEngine tables(system_);
    expr::ExpressionEngine expressions(tables, system_);
    tools::SampleCounts counts;
    ASSERT_TRUE(tools::WriteSampleDatabase(tables, expressions, "", counts).ok());
  }
  SessionConsole console;
  // Keys are queued before Run: each pause yields one idle screen, then F10 changes to the next
  // pair.
  for (int pair = 0; pair < 4; ++pair) {
    console.PushPause();
    console.Key(console::kF10);
  }
  Browser browser(console, system_);
  browser.Run();
  // Fatal, because the loop below reads idle screens 0 to 3.
  ASSERT_GE(console.idle_count(), 4u);
  static const struct {
    const char* index;
    const char* data;
    const char* headings;
  } kPairs[] = {
      {"TIMESKED", "SWSKED", "START STOP FREQ     STATION"},
      {"TIMEDX", "DXSHOWS", "DAY START STATION"},
      {"SWSKED", "SWSKED", "START STOP FREQ     STATION"},
      {"DXSHOWS", "DXSHOWS", "DAY START STATION"},
  };
  for (int pair = 0; pair < 4; ++pair) {
    const std::string text = console.IdleScreen(pair).Text();
    // PaintFrame leaves 19 blanks after this label, so a name directly behind it shows the header
    // was filled in.
    EXPECT_NE(text.find(std::string("INDEX FILE:") + kPairs[pair].index), std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string("DATA  FILE:") + kPairs[pair].data), std::string::npos) << text;
    // Headings are padded to their column's width: FREQ plus five blanks makes 9.
    EXPECT_NE(text.find(kPairs[pair].headings), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    EXPECT_EQ(text.find("does not match"), std::string::npos) << text;
  }
  // WaitKey paints the clock before it waits, so the first idle screen already has it.
  EXPECT_NE(console.IdleScreen(0).Text().find("02:15:30"), std::string::npos);
}

}  // namespace
}  // namespace app::testing
