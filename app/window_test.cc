// Moving through the data file: rows, pages, the continuous scrolls, the
// cursor row, the deletion marker and the column shifts.
#include <gtest/gtest.h>

#include "app/browser_test_util.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

// The first four characters of grid rows 1..16 (the START field).
std::vector<std::string> GridStarts(const console::ScreenBuffer& screen) {
  std::vector<std::string> starts;
  for (int row = 8; row <= 23; ++row) starts.push_back(screen.RowText(row).substr(0, 4));
  return starts;
}

// The STARTs of the records at positions first.. of order, as a grid shows
// them (blank rows after the last).
std::vector<std::string> Starts(const std::vector<int>& order, size_t first) {
  std::vector<std::string> starts;
  for (size_t i = first; i < first + 16; ++i) {
    starts.push_back(i < order.size() ? DatabaseTest::StartOf(order[i]) : "    ");
  }
  return starts;
}

// The grid row (1..16) drawn as the cursor row.
int CursorRow(const console::ScreenBuffer& screen) {
  for (int row = 1; row <= 16; ++row) {
    if (screen.At(row + 7, 80).attribute == 0x1F) return row;
  }
  return 0;
}

class WindowTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildSchedule(40, 3);
    order_ = TimeOrder(40);
  }
  std::vector<int> order_;
};

TEST_F(WindowTest, RowsScrollOneAtATimeAtTheEdges) {
  console_.Keys(console::kDown, 15);
  console_.PushPause();
  console_.Key(console::kDown);
  console_.PushPause();
  console_.Key(console::kUp);
  console_.PushPause();
  console_.Keys(console::kUp, 14);
  console_.PushPause();
  console_.Key(console::kUp);
  console_.PushPause();
  console_.Key(console::kUp);
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 6u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(order_, 0));
  EXPECT_EQ(CursorRow(console_.IdleScreen(0)), 16);
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(order_, 1));
  EXPECT_EQ(CursorRow(console_.IdleScreen(1)), 16);
  EXPECT_EQ(CursorRow(console_.IdleScreen(2)), 15);
  EXPECT_EQ(GridStarts(console_.IdleScreen(3)), Starts(order_, 1));
  EXPECT_EQ(CursorRow(console_.IdleScreen(3)), 1);
  EXPECT_EQ(GridStarts(console_.IdleScreen(4)), Starts(order_, 0));
  EXPECT_EQ(CursorRow(console_.IdleScreen(4)), 1);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(console_.BeepsBefore(i), 0) << i;
  // Up on row 1 at the first record beeps and nothing moves.
  EXPECT_EQ(GridStarts(console_.IdleScreen(5)), Starts(order_, 0));
  EXPECT_EQ(console_.BeepsBefore(5), 1);
}

TEST_F(WindowTest, PagesAddWhatFollowsAndBeepAtTheEnds) {
  console_.Keys(console::kDown, 3);
  console_.Key(console::kPgDn);
  console_.PushPause();
  console_.Key(console::kPgDn);
  console_.PushPause();
  console_.Key(console::kPgDn);
  console_.PushPause();
  console_.Keys(console::kDown, 12);
  console_.PushPause();
  console_.Key(console::kDown);
  console_.PushPause();
  console_.Keys(console::kPgUp, 2);
  console_.PushPause();
  console_.Key(console::kPgUp);
  console_.PushPause();
  console_.Keys(console::kUp, 15);
  console_.Key(console::kUp);
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 8u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(order_, 16));
  EXPECT_EQ(CursorRow(console_.IdleScreen(0)), 4);  // the cursor keeps its row
  // Only 8 records follow the second page.
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(order_, 24));
  EXPECT_EQ(console_.BeepsBefore(1), 0);
  // Nothing follows: beep, nothing moves.
  EXPECT_EQ(GridStarts(console_.IdleScreen(2)), Starts(order_, 24));
  EXPECT_EQ(console_.BeepsBefore(2), 1);
  EXPECT_EQ(CursorRow(console_.IdleScreen(3)), 16);
  EXPECT_EQ(console_.BeepsBefore(3), 0);
  // Down on row 16 at the last record beeps and the cursor stays.
  EXPECT_EQ(CursorRow(console_.IdleScreen(4)), 16);
  EXPECT_EQ(GridStarts(console_.IdleScreen(4)), Starts(order_, 24));
  EXPECT_EQ(console_.BeepsBefore(4), 1);
  EXPECT_EQ(GridStarts(console_.IdleScreen(5)), Starts(order_, 0));
  EXPECT_EQ(console_.BeepsBefore(5), 0);
  EXPECT_EQ(console_.BeepsBefore(6), 1);
  // Up on row 1 at the first record beeps.
  EXPECT_EQ(CursorRow(console_.IdleScreen(7)), 1);
  EXPECT_EQ(console_.BeepsBefore(7), 1);
}

TEST_F(WindowTest, ContinuousScrollsReachBothEnds) {
  console_.Keys(console::kDown, 5);
  console_.Key(console::kCtrlPgDn);
  console_.PushPause();
  console_.Key(console::kCtrlPgDn);
  console_.PushPause();
  console_.Key(console::kCtrlPgUp);
  console_.PushPause();
  console_.Key(console::kCtrlPgUp);
  console_.PushPause();
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 5u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(order_, 24));
  EXPECT_EQ(CursorRow(console_.IdleScreen(0)), 6);
  EXPECT_EQ(console_.IdleScreen(0).RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(console_.BeepsBefore(0), 0);
  EXPECT_EQ(console_.BeepsBefore(1), 1);
  EXPECT_EQ(GridStarts(console_.IdleScreen(2)), Starts(order_, 0));
  EXPECT_EQ(console_.BeepsBefore(2), 0);
  EXPECT_EQ(console_.BeepsBefore(3), 1);
}

TEST_F(WindowTest, EscAndShiftsDuringTheScrollToTheBottom) {
  console_.Key(console::kCtrlPgDn);
  console_.Key(console::kCtrlRight);
  console_.Key(console::kLeft);
  console_.Key(console::kCtrlRight);
  console_.Plain(console::kEsc);
  console_.PushPause();
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 2u);
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  // Three steps ran before Esc ended the scroll; the program goes on.
  EXPECT_EQ(screen.RowText(6).substr(0, 12), "STOP STATION");
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(screen.RowText(row + 7).substr(0, 4), "2359") << row;
  }
  EXPECT_EQ(screen.RowText(23).substr(5, 11), StationOf(order_[18], 40));
  EXPECT_EQ(screen.RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(console_.BeepsBefore(0), 0);
  EXPECT_EQ(console_.restores(), 1);
}

// Scrolls paint the rows they bring in a batch, as often as the screen is
// shown: whatever the scroll, the grid (texts and colours) is the grid a
// fresh paint of the same window gives, which F5 (for the default view) or
// Ctrl+Left and Ctrl+Right (for a shifted one) makes without moving it.
TEST_F(WindowTest, ScrolledGridIsTheGridAFreshPaintShows) {
  using console::kCtrlLeft, console::kCtrlPgDn, console::kCtrlPgUp, console::kCtrlRight,
      console::kDown, console::kPgDn, console::kPgUp, console::kRight, console::kUp;
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;  // extended keys; 27 is Esc
    bool shifted;               // the view ends shifted one column right
  };
  static const Case kCases[] = {
      {"one row at the bottom", std::vector<uint8_t>(16, kDown), false},
      {"five rows one by one", std::vector<uint8_t>(20, kDown), false},
      {"a page", {kPgDn}, false},
      {"pages to past the end", {kPgDn, kPgDn, kPgDn}, false},
      {"to the bottom", {kCtrlPgDn}, false},
      {"one row at the top",
       {kCtrlPgDn, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp},
       false},
      {"a page up", {kCtrlPgDn, kPgUp}, false},
      {"back to the top", {kCtrlPgDn, kCtrlPgUp}, false},
      {"to the bottom, shifted", {kCtrlRight, kCtrlPgDn}, true},
      {"shifted during the scroll", {kCtrlPgDn, kRight}, true},
      {"stopped by Esc", {kCtrlPgDn, 27}, false},
  };
  for (const Case& c : kCases) {
    SessionConsole console;
    for (const uint8_t key : c.keys) {
      if (key == 27) {
        console.Plain(console::kEsc);
      } else {
        console.Key(key);
      }
    }
    console.PushPause();
    if (c.shifted) {
      console.Key(kCtrlLeft);
      console.Key(kCtrlRight);
    } else {
      console.Key(console::kF5);
    }
    console.PushPause();
    Browser browser(console, system_);
    browser.Run();
    ASSERT_EQ(console.idle_count(), 3u) << c.what;
    const console::ScreenBuffer& scrolled = console.IdleScreen(0);
    const console::ScreenBuffer& painted = console.IdleScreen(1);
    for (int row = 8; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(scrolled.At(row, column), painted.At(row, column))
            << c.what << ": row " << row << ", column " << column;
      }
    }
  }
}

TEST_F(WindowTest, DeletedRecordShowsTheMarker) {
  CreateDataFile("SWSKED", SkedFields(), {{{"0100"}}, {{"0200"}, true}, {{"0300"}}});
  console_.PushPause();
  console_.Key(console::kDown);
  console_.PushPause();
  console_.Key(console::kDown);
  console_.PushPause();
  RunBrowser({"SWSKED", "DXSHOWS TIMEDX", "SWSKED SWSKED", "DXSHOWS DXSHOWS"});
  ASSERT_EQ(console_.idle_count(), 4u);
  EXPECT_EQ(console_.IdleScreen(0).RowText(25).substr(35, 8), db::Fit("", 8));
  EXPECT_EQ(console_.IdleScreen(1).RowText(25).substr(35, 8), "DELETED ");
  EXPECT_EQ(console_.IdleScreen(1).At(25, 36).attribute, 0x9F);
  EXPECT_EQ(console_.IdleScreen(2).RowText(25).substr(35, 8), db::Fit("", 8));
  EXPECT_EQ(console_.IdleScreen(2).At(25, 36).attribute, 0x17);
}

TEST_F(WindowTest, UndefinedKeysBeep) {
  for (uint8_t key : {console::kF11, console::kF12, console::kCtrlEnd}) console_.Key(key);
  console_.Plain(1);
  console_.PushPause();
  RunBrowser();
  EXPECT_EQ(console_.BeepsBefore(0), 4);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(order_, 0));
}

TEST_F(WindowTest, TabEnterAndShiftTabMoveTheCursorCell) {
  console_.Plain(console::kTab);
  console_.PushPause();
  console_.Key(console::kShiftTab);
  console_.Key(console::kShiftTab);
  console_.PushPause();
  console_.Plain(console::kTab);
  console_.PushPause();
  console_.Plain(console::kEnter);
  console_.PushPause();
  console_.Plain(console::kCtrlEnter);
  console_.PushPause();
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 6u);
  // STOP is the second column (columns 7-10).
  EXPECT_EQ(console_.IdleScreen(0).At(8, 7).attribute, 0x70);
  EXPECT_EQ(console_.IdleScreen(0).At(8, 1).attribute, 0x1F);
  // Shift+Tab from the first column goes to the last, ACTIVE at column 64.
  EXPECT_EQ(console_.IdleScreen(1).At(8, 64).attribute, 0x70);
  EXPECT_EQ(console_.IdleScreen(1).At(8, 65).attribute, 0x1F);
  // Tab on the last column wraps to the first of the same row.
  EXPECT_EQ(console_.IdleScreen(2).At(8, 1).attribute, 0x70);
  EXPECT_EQ(console_.IdleScreen(3).At(8, 7).attribute, 0x70);
  EXPECT_EQ(console_.IdleScreen(4).At(8, 1).attribute, 0x70);
}

TEST_F(WindowTest, EnterOnTheLastColumnMovesToTheNextRow) {
  console_.Key(console::kShiftTab);
  console_.Plain(console::kEnter);
  console_.PushPause();
  console_.Plain(console::kCtrlEnter);
  console_.PushPause();
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 3u);
  EXPECT_EQ(CursorRow(console_.IdleScreen(0)), 2);
  EXPECT_EQ(console_.IdleScreen(0).At(9, 1).attribute, 0x70);
  // Ctrl+Enter on the first column goes to the last column of the row above.
  EXPECT_EQ(CursorRow(console_.IdleScreen(1)), 1);
  EXPECT_EQ(console_.IdleScreen(1).At(8, 64).attribute, 0x70);
}

TEST_F(WindowTest, BrowsesWithoutAnIndexInRecordOrder) {
  const std::array<const char*, 4> pairs = {"SWSKED", "DXSHOWS TIMEDX", "SWSKED SWSKED",
                                            "DXSHOWS DXSHOWS"};
  std::vector<int> record_order;
  for (int i = 1; i <= 40; ++i) record_order.push_back(i);
  console_.Key(console::kPgDn);
  console_.PushPause();
  console_.Key(console::kPgDn);
  console_.PushPause();
  console_.Key(console::kPgDn);
  console_.PushPause();
  console_.Key(console::kCtrlPgUp);
  console_.PushPause();
  console_.Key(console::kUp);
  console_.PushPause();
  console_.Key(console::kCtrlPgDn);
  console_.PushPause();
  RunBrowser(pairs);
  ASSERT_EQ(console_.idle_count(), 7u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(record_order, 16));
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(record_order, 24));
  EXPECT_EQ(console_.BeepsBefore(1), 0);
  // Nothing follows: the beep comes before any record is read.
  EXPECT_EQ(console_.BeepsBefore(2), 1);
  EXPECT_EQ(GridStarts(console_.IdleScreen(3)), Starts(record_order, 0));
  EXPECT_EQ(console_.BeepsBefore(3), 0);
  EXPECT_EQ(console_.BeepsBefore(4), 1);
  EXPECT_EQ(GridStarts(console_.IdleScreen(5)), Starts(record_order, 24));
}

TEST_F(WindowTest, ReadFailureWithoutAnIndexShowsTheErrorLine) {
  // Reading in record order reads blocks ahead: the scroll reads the file
  // only past the blocks the first fill brought in (a 64 KB pool reads
  // at most 31 blocks at once).
  system_.SetEnvironment("DBPOOL", "64");
  BuildSchedule(400, 3);
  console_.PushPause();
  console_.AtNextWait([this] { system_.FailRead(1, table::kReadFault); });
  console_.Key(console::kCtrlPgDn);
  console_.PushPause();
  console_.Plain(1);
  RunBrowser({"SWSKED", "SWSKED", "SWSKED", "SWSKED"});
  ASSERT_EQ(console_.idle_count(), 3u);
  EXPECT_EQ(console_.IdleScreen(1).RowText(25), db::Fit("ERROR: Read fault", 80));
  EXPECT_EQ(console_.BeepsBefore(1), 1);
  // The next key restores the prompt.
  EXPECT_EQ(console_.IdleScreen(2).RowText(25).substr(0, 16), "Press F1 - Help.");
}

TEST_F(WindowTest, ReadFailureWithAnIndexEndsTheScrollOnTheErrorLine) {
  // A pool of 64 KB reads the records of the first fill alone.
  system_.SetEnvironment("DBPOOL", "64");
  console_.PushPause();
  console_.AtNextWait([this] { system_.FailRead(1, table::kReadFault); });
  console_.Key(console::kCtrlPgDn);
  console_.PushPause();
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 3u);
  EXPECT_EQ(console_.IdleScreen(1).RowText(25), db::Fit("ERROR: Read fault", 80));
}

class ColumnTest : public DatabaseTest {};

TEST_F(ColumnTest, ShowsColumnsThatStartBeforeColumn70AndShifts) {
  std::vector<FixtureField> fields;
  std::vector<std::string> values;
  for (int i = 1; i <= 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    fields.push_back({name, 'C', 8, 0});
    values.push_back(std::string("v") + name);
  }
  CreateDataFile("SWSKED", fields, {{values}, {values}});
  WriteUtcMem(0);
  console_.PushPause();
  console_.Key(console::kCtrlLeft);
  console_.Keys(console::kCtrlRight, 11);
  console_.PushPause();
  console_.Key(console::kCtrlRight);
  console_.PushPause();
  console_.Key(console::kCtrlLeft);
  console_.PushPause();
  RunBrowser({"SWSKED", "SWSKED", "SWSKED", "SWSKED"});
  ASSERT_EQ(console_.idle_count(), 5u);
  std::string heading;
  std::string row;
  for (int i = 1; i <= 8; ++i) {
    heading += db::Fit(fields[i - 1].name, 9);
    row += db::Fit(values[i - 1], 9);
  }
  EXPECT_EQ(console_.IdleScreen(0).RowText(6), db::Fit(heading, 80));
  EXPECT_EQ(console_.IdleScreen(0).RowText(9), db::Fit(row, 80));
  // Ctrl+Left at the first column beeps; eleven shifts show the last field.
  EXPECT_EQ(console_.BeepsBefore(1), 1);
  EXPECT_EQ(console_.IdleScreen(1).RowText(6), db::Fit("F12", 80));
  EXPECT_EQ(console_.IdleScreen(1).RowText(8), db::Fit("vF12", 80));
  EXPECT_EQ(console_.BeepsBefore(2), 1);
  EXPECT_EQ(console_.IdleScreen(3).RowText(6), db::Fit("F11      F12", 80));
  EXPECT_EQ(console_.BeepsBefore(3), 0);
}

TEST_F(ColumnTest, ColumnWiderThanTheScreenIsCutAtColumn80) {
  CreateDataFile("SWSKED", {{"CODE", 'C', 4, 0}, {"NOTES", 'C', 100, 0}},
                 {{{"AB", std::string(90, 'n') + "0123456789"}}});
  WriteUtcMem(0);
  console_.Plain(console::kTab);
  console_.PushPause();
  RunBrowser({"SWSKED", "SWSKED", "SWSKED", "SWSKED"});
  ASSERT_EQ(console_.idle_count(), 2u);
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(screen.RowText(6), db::Fit("CODE NOTES", 80));
  EXPECT_EQ(screen.RowText(8), "AB   " + std::string(75, 'n'));
  // The cursor cell ends at column 80.
  EXPECT_EQ(screen.At(8, 5).attribute, 0x1F);
  EXPECT_EQ(screen.At(8, 6).attribute, 0x70);
  EXPECT_EQ(screen.At(8, 80).attribute, 0x70);
  EXPECT_EQ(screen.RowText(9), std::string(80, ' '));
}

}  // namespace
}  // namespace app::testing
