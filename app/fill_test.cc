// Filling the window: the index check, the empty data file and F8.
#include <gtest/gtest.h>

#include "app/browser_test_util.h"
#include "app/text_util.h"

namespace app::testing {
namespace {

class FillTest : public DatabaseTest {};

TEST_F(FillTest, IndexEntryBeyondTheDataFileEndsTheProgramAfterAKey) {
  BuildSchedule(5, 2);
  CreateIndex("TIMESKED", "SWSKED", "START", {{"0000", 6}});
  console_.PushPause();
  console_.Plain('x');
  console_.Key(console::kDown);
  EXPECT_EQ(RunBrowser(), 0);
  ASSERT_EQ(console_.idle_count(), 1u);
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(
      screen.RowText(25),
      Fit("Index file is out of sync with Database. Re-Index. Press any key to continue.", 80));
  EXPECT_EQ(screen.At(25, 1).attribute, 0x1F);
  EXPECT_EQ(screen.At(25, 12).attribute, 0x17);
  EXPECT_EQ(screen.At(25, 42).attribute, 0x1F);
  EXPECT_EQ(screen.At(25, 52).attribute, 0x17);
  EXPECT_EQ(console_.BeepsBefore(0), 1);
  // The key after the message ended the program; Down was never read.
  EXPECT_EQ(console_.pending(), 1u);
  EXPECT_EQ(console_.restores(), 1);
  ASSERT_FALSE(console_.lines_after_exit().empty());
  EXPECT_EQ(console_.lines_after_exit()[0], "Browse SW Database");
}

TEST_F(FillTest, ScrollReachingAnEntryBeyondTheDataFileStopsQuietly) {
  BuildSchedule(20, 2);
  CreateIndex("TIMESKED", "SWSKED", "START", {{"9999", 21}});
  const std::vector<int> order = TimeOrder(20);
  console_.Key(console::kCtrlPgDn);
  console_.PushPause();
  console_.Keys(console::kDown, 15);
  console_.Key(console::kDown);
  console_.PushPause();
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 3u);
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(screen.RowText(row + 7).substr(0, 4), StartOf(order[row + 3])) << row;
  }
  EXPECT_EQ(screen.RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(console_.BeepsBefore(0), 0);
  EXPECT_EQ(console_.IdleScreen(1).RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(console_.BeepsBefore(1), 1);
  EXPECT_EQ(console_.IdleScreen(1).RowText(23).substr(0, 4), StartOf(order[19]));
}

TEST_F(FillTest, EmptyDataFileEndsAfterAKey) {
  static const struct {
    const char* pair;
    const char* bottom_line;
  } kCases[] = {
      {"SWSKED", "Press Any key to continue."},
      {"SWSKED TIMESKED", "ERROR: "},
  };
  for (const auto& c : kCases) {
    CreateDataFile("SWSKED", SkedFields(), {});
    CreateIndex("TIMESKED", "SWSKED", "START");
    WriteUtcMem(0);
    SessionConsole console;
    console.PushPause();
    console.Plain(' ');
    console.Key(console::kDown);
    Browser browser(console, system_, {c.pair, c.pair, c.pair, c.pair});
    EXPECT_EQ(browser.Run(), 0);
    ASSERT_EQ(console.idle_count(), 1u) << c.pair;
    const std::string bottom = console.IdleScreen(0).RowText(25);
    EXPECT_EQ(bottom.substr(0, std::string(c.bottom_line).size()), c.bottom_line) << c.pair;
    EXPECT_EQ(console.IdleScreen(0).RowText(8), std::string(80, ' ')) << c.pair;
    EXPECT_EQ(console.pending(), 1u) << c.pair;
    EXPECT_EQ(console.restores(), 1) << c.pair;
  }
}

TEST_F(FillTest, F8MakesTheCursorRecordTheTopRow) {
  BuildSchedule(40, 2);
  const std::vector<int> order = TimeOrder(40);
  console_.Keys(console::kDown, 8);
  console_.Key(console::kShiftTab);
  console_.Key(console::kF8);
  console_.PushPause();
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(screen.RowText(row + 7).substr(0, 4), StartOf(order[row + 7])) << row;
  }
  // The cursor is on row 1, in the first column.
  EXPECT_EQ(screen.At(8, 1).attribute, 0x70);
  EXPECT_EQ(screen.At(8, 5).attribute, 0x1F);
  EXPECT_EQ(screen.At(16, 1).attribute, 0x17);
  EXPECT_EQ(screen.RowText(25).substr(0, 16), "Press F1 - Help.");
}

TEST_F(FillTest, F8WithoutAnIndexStartsAtTheCursorRecord) {
  BuildSchedule(40, 2);
  console_.Keys(console::kDown, 8);
  console_.Key(console::kF8);
  console_.PushPause();
  RunBrowser({"SWSKED", "SWSKED", "SWSKED", "SWSKED"});
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(screen.RowText(row + 7).substr(0, 4), StartOf(row + 8)) << row;
  }
}

}  // namespace
}  // namespace app::testing
