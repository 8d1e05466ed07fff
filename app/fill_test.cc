// Filling the window: the index check, the empty data file and F8.
#include <gtest/gtest.h>

#include "app/browser_test_util.h"
#include "db/text_util.h"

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
      db::Fit("Index file is out of sync with Database. Re-Index. Press any key to continue.", 80));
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

TEST_F(FillTest, ScrollReachingAnEntryBeyondTheDataFileStopsWithTheEngineMessage) {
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
  EXPECT_EQ(screen.RowText(25), db::Fit("ERROR: Erroneous record number or sector address", 80));
  EXPECT_EQ(console_.BeepsBefore(0), 1);
  EXPECT_EQ(console_.IdleScreen(1).RowText(25),
            db::Fit("ERROR: Erroneous record number or sector address", 80));
  EXPECT_EQ(console_.BeepsBefore(1), 1);
  EXPECT_EQ(console_.IdleScreen(1).RowText(23).substr(0, 4), StartOf(order[19]));
}

// A selection that has kept too few records after some hundred index entries
// has every record tested in record order; the walk goes on with what that
// found, reading the records it keeps, and any the data file does not have.
TEST_F(FillTest, SparseSelectionGoesOnFromATestInRecordOrder) {
  constexpr int kMany = 3000;
  std::vector<int> kept;
  for (const int record : TimeOrder(kMany)) {
    if (StartOf(record) >= "9960") kept.push_back(record);
  }
  ASSERT_GT(kept.size(), 1u);
  ASSERT_LT(kept.size(), 16u);
  for (const bool entry_beyond : {false, true}) {
    SCOPED_TRACE(entry_beyond);
    BuildSchedule(kMany, 2);
    // The entry beyond the file stands under a key of a record kept.
    if (entry_beyond) {
      CreateIndex("TIMESKED", "SWSKED", "START", {{StartOf(kept[0]), kMany + 1}});
    }
    SessionConsole console;
    console.Key(console::kF3);
    console.PushText("START >= [9960]");
    console.Plain(console::kEnter);
    console.PushPause();
    console.Plain('x');
    Browser browser(console, system_);
    EXPECT_EQ(browser.Run(), 0);
    ASSERT_GE(console.idle_count(), 1u);
    const console::ScreenBuffer& screen = console.IdleScreen(0);
    if (entry_beyond) {
      EXPECT_EQ(screen.RowText(25).substr(0, 26), "Index file is out of sync ");
      continue;
    }
    for (int row = 1; row <= 16; ++row) {
      const size_t i = static_cast<size_t>(row - 1);
      EXPECT_EQ(screen.RowText(row + 7).substr(0, 4), i < kept.size() ? StartOf(kept[i]) : "    ")
          << row;
    }
  }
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

// F8 reaches the loop only on an empty row: on a record the field editor
// has it, beeps, and the window stays as it was, with or without an index.
TEST_F(FillTest, F8OnARecordBeepsAndKeepsTheWindow) {
  static const std::array<const char*, 4> kPairs[] = {kDatabasePairs,
                                                      {"SWSKED", "SWSKED", "SWSKED", "SWSKED"}};
  for (const auto& pairs : kPairs) {
    SCOPED_TRACE(pairs[0]);
    BuildSchedule(40, 2);
    console_ = SessionConsole();
    console_.Keys(console::kDown, 8);
    console_.PushPause();
    console_.Key(console::kF8);
    console_.PushPause();
    RunBrowser(pairs);
    ASSERT_EQ(console_.idle_count(), 3u);
    EXPECT_EQ(console_.BeepsBefore(1), 1);
    for (int row = 8; row <= 23; ++row) {
      EXPECT_EQ(console_.IdleScreen(1).RowText(row), console_.IdleScreen(0).RowText(row)) << row;
    }
    // The cursor stays on row 9 of the window.
    EXPECT_EQ(console_.IdleScreen(1).At(16, 1).attribute, 0x70);
  }
}

}  // namespace
}  // namespace app::testing
