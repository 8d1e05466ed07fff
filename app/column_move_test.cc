// Moving a column with F4 and restoring the file order with F5.
#include <gtest/gtest.h>

#include "app/browser_test_util.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

constexpr uint8_t kBlinkingBlackOnGrey = 0xF0;
constexpr uint8_t kCursorCell = 0x70;

// Eight fields: four and three narrow ones around one of 60 columns, so
// that five columns fit on the screen from the first position.
std::vector<FixtureField> ColumnFields() {
  return {{"A", 'C', 4, 0},     {"B", 'C', 4, 0}, {"C", 'C', 4, 0}, {"D", 'C', 4, 0},
          {"WIDE", 'C', 59, 0}, {"E", 'C', 4, 0}, {"F", 'C', 4, 0}, {"G", 'C', 4, 0}};
}

// Field f of record r holds "r" and the field's name, as "1A".
std::vector<FixtureRecord> ColumnRecords() {
  std::vector<FixtureRecord> records;
  for (int r = 1; r <= 3; ++r) {
    FixtureRecord record;
    for (const FixtureField& field : ColumnFields()) {
      record.values.push_back(std::to_string(r) + field.name.substr(0, 1));
    }
    records.push_back(record);
  }
  return records;
}

// The heading row for the fields named by names, left to right.
std::string Headings(const std::string& names) {
  std::string row;
  for (char name : names) {
    row += name == 'W' ? db::Fit("WIDE", 60) : db::Fit(std::string(1, name), 5);
  }
  return db::Fit(row, 80);
}

// The blinking heading on row 6: its first column and its text.
std::pair<int, std::string> BlinkingHeading(const console::ScreenBuffer& screen) {
  int first = 0;
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    if (screen.At(6, column).attribute != kBlinkingBlackOnGrey) continue;
    if (first == 0) first = column;
    text += static_cast<char>(screen.At(6, column).character);
  }
  return {first, text};
}

// The screen column where the highlighted cell of grid row 1 starts.
int CursorCellColumn(const console::ScreenBuffer& screen) {
  for (int column = 1; column <= 80; ++column) {
    if (screen.At(8, column).attribute == kCursorCell) return column;
  }
  return 0;
}

class ColumnMoveTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildSchedule(3, 3);
    CreateDataFile("COLS", ColumnFields(), ColumnRecords());
    CreateIndex("COLSX", "COLS", "A");
  }
  int Run() {
    return RunBrowser({"COLS COLSX", "SWSKED TIMESKED", "COLS COLSX", "DXSHOWS TIMEDX"});
  }
  void Tabs(int count) {
    for (int i = 0; i < count; ++i) console_.Plain(console::kTab);
  }
  void Step(uint8_t scan_code) {
    console_.Key(scan_code);
    console_.PushPause();
  }
};

struct MoveStep {
  uint8_t key;
  std::string headings;  // the fields on screen, by the first letter of their names
  int blinking_column;   // where the moving column's heading blinks
  std::string blinking;  // its text
  int beeps;
};

TEST_F(ColumnMoveTest, MovedColumnStaysInViewAcrossBothEdges) {
  const MoveStep steps[] = {
      // D, the fourth column, moves right past the wide one: the view
      // shifts until the column after it is on screen again.
      {console::kRight, "CWD", 66, "D", 0},
      {console::kRight, "WED", 66, "D", 0},
      {console::kRight, "EFDG", 11, "D", 0},
      {console::kRight, "EFGD", 16, "D", 0},
      // At the last position: beep, nothing moves.
      {console::kRight, "EFGD", 16, "D", 1},
      {console::kLeft, "EFDG", 11, "D", 0},
      {console::kLeft, "EDFG", 6, "D", 0},
      {console::kLeft, "DEFG", 1, "D", 0},
      // From the leftmost visible column the view shifts one column left.
      {console::kLeft, "DWE", 1, "D", 0},
      {console::kLeft, "DCW", 1, "D", 0},
      {console::kLeft, "DBCW", 1, "D", 0},
      {console::kLeft, "DABCW", 1, "D", 0},
      // At the first position: beep.
      {console::kLeft, "DABCW", 1, "D", 1},
  };
  Tabs(3);
  Step(console::kF4);
  for (const MoveStep& step : steps) Step(step.key);
  console_.Plain(console::kEnter);
  console_.PushPause();
  Run();
  const size_t first = 1;
  ASSERT_EQ(console_.idle_count(), first + std::size(steps) + 2);
  const console::ScreenBuffer& moving = console_.IdleScreen(0);
  EXPECT_EQ(moving.RowText(6), Headings("ABCDW"));
  EXPECT_EQ(BlinkingHeading(moving), std::make_pair(16, std::string("D")));
  EXPECT_EQ(moving.RowText(25).substr(0, 15), "MOVING column! ");
  for (size_t i = 0; i < std::size(steps); ++i) {
    const console::ScreenBuffer& screen = console_.IdleScreen(first + i);
    EXPECT_EQ(screen.RowText(6), Headings(steps[i].headings)) << i;
    EXPECT_EQ(BlinkingHeading(screen), std::make_pair(steps[i].blinking_column, steps[i].blinking))
        << i;
    EXPECT_EQ(console_.BeepsBefore(first + i), steps[i].beeps) << i;
    // The rows show their fields in the new order.
    EXPECT_EQ(screen.RowText(8).substr(static_cast<size_t>(steps[i].blinking_column - 1), 2), "1D")
        << i;
  }
  // Enter keeps the order; the browse goes on with the cursor on the column.
  const console::ScreenBuffer& accepted = console_.LastIdleScreen();
  EXPECT_EQ(accepted.RowText(6), Headings("DABCW"));
  EXPECT_EQ(BlinkingHeading(accepted).first, 0);
  EXPECT_EQ(CursorCellColumn(accepted), 1);
  EXPECT_EQ(accepted.RowText(25).substr(0, 16), "Press F1 - Help.");
}

TEST_F(ColumnMoveTest, EscCancelsTheMoveAndOtherKeysBeep) {
  console_.Key(console::kDown);
  Tabs(4);
  console_.Key(console::kF4);
  console_.Key(console::kLeft);
  console_.Key(console::kLeft);
  console_.PushPause();
  for (uint8_t key : {console::kUp, console::kDown, console::kPgDn, console::kHome, console::kF4}) {
    console_.Key(key);
  }
  console_.Plain('x');
  console_.Plain(console::kTab);
  console_.PushPause();
  console_.Plain(console::kEsc);
  console_.PushPause();
  // Esc in the browse still ends the program: no wait follows it.
  console_.Plain(console::kEsc);
  console_.PushPause();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(console_.idle_count(), 3u);
  // Only three columns fit once the wide one is third.
  EXPECT_EQ(console_.IdleScreen(0).RowText(6), Headings("ABW"));
  EXPECT_EQ(BlinkingHeading(console_.IdleScreen(1)), std::make_pair(11, std::string("WIDE")));
  EXPECT_EQ(console_.IdleScreen(1).RowText(6), Headings("ABW"));
  EXPECT_EQ(console_.BeepsBefore(1), 7);
  // The order, the first column and the cursor are back as they were; the
  // record cursor stayed on row 2.
  const console::ScreenBuffer& cancelled = console_.IdleScreen(2);
  EXPECT_EQ(cancelled.RowText(6), Headings("ABCDW"));
  EXPECT_EQ(BlinkingHeading(cancelled).first, 0);
  EXPECT_EQ(cancelled.At(9, 21).attribute, kCursorCell);
  EXPECT_EQ(cancelled.RowText(9).substr(20, 2), "2W");
  EXPECT_EQ(cancelled.RowText(25).substr(0, 16), "Press F1 - Help.");
  ASSERT_FALSE(console_.lines_after_exit().empty());
}

TEST_F(ColumnMoveTest, DefaultColumnsAfterMovesAndAfterAnotherPairOpens) {
  // Two moves, the view shifted right, then F5.
  console_.Key(console::kF4);
  console_.Keys(console::kRight, 3);
  console_.Plain(console::kEnter);
  console_.Plain(console::kTab);
  console_.Key(console::kF4);
  console_.Key(console::kRight);
  console_.Plain(console::kEnter);
  console_.Key(console::kCtrlRight);
  console_.PushPause();
  Step(console::kF5);
  // A move, then F10 twice: the same file opens again in file order.
  console_.Key(console::kF4);
  console_.Key(console::kRight);
  console_.Plain(console::kEnter);
  console_.PushPause();
  console_.Keys(console::kF10, 2);
  console_.PushPause();
  Run();
  ASSERT_EQ(console_.idle_count(), 5u);
  EXPECT_EQ(console_.IdleScreen(0).RowText(6), Headings("DAEW"));
  const console::ScreenBuffer& restored = console_.IdleScreen(1);
  EXPECT_EQ(restored.RowText(6), Headings("ABCDW"));
  EXPECT_EQ(CursorCellColumn(restored), 1);
  EXPECT_EQ(restored.RowText(8).substr(0, 10), "1A   1B   ");
  EXPECT_EQ(console_.IdleScreen(2).RowText(6), Headings("BACDW"));
  EXPECT_EQ(console_.IdleScreen(3).RowText(3).substr(11, 5), "COLSX");
  EXPECT_EQ(console_.IdleScreen(3).RowText(6), Headings("ABCDW"));
}

}  // namespace
}  // namespace app::testing
