// F7 Find in each of the four pairs, with their real key expressions: the
// first record at or after what is typed becomes the top row with the
// cursor on it; past the end a message and nothing moves; under a
// selection only selected records are found.
#include "app/find.h"

#include <gtest/gtest.h>

#include "app/browser_test_util.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

// The browser tests script key strokes into console_, run the whole browser and then inspect the
// screens recorded at the pauses. SetUp supplies the same schedule records each time, with times,
// days and station names that repeat, some in different letter case, so that the found row depends
// on more than the first part of a key. RunFind pauses before F7 and after the find, so screen 0
// shows the window before it and screen 1 the window after. KeyFields is also tested alone, on
// column headings without a database.
class FindTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Neither list is in key order, so a find that followed the order of the records instead of
    // the index would bring up other rows than the tests expect.
    BuildRealSchedule(
        {
            {"0000", "0100", 6070, "CFRX Toronto", ""},
            {"1430", "1530", 9410, "BBC World Service", "Mo-Fr"},
            {"1400", "1500", 7345, "Radio Prague", ""},
            {"1430", "1500", 5900, "Voice of America", ""},
            {"2200", "2400", 11700, "Voice of Turkey", ""},
            {"1500", "1600", 15400, "voice of Korea", ""},
            {"1200", "1300", 9500, "Radio Habana Cuba", "SaSu"},
            {"0900", "1000", 7200, "Radio Romania Int.", ""},
        },
        {
            {"Tue", "1430", "Radio Prague", "DX Corner"},
            {"Sun", "0100", "Voice of America", "Wavescan"},
            {"Mon", "2330", "Radio Habana Cuba", "DXers Unlimited"},
            {"Tue", "0900", "BBC World Service", "Digital Planet"},
            {"Wed", "1200", "Radio Romania Int.", "DX Club"},
            {"Sat", "2000", "Voice of Turkey", "DX Mailbag"},
            {"Tue", "1600", "Voice of Korea", "Shortwave Feedback"},
        });
  }

  // F10 pair_steps times, then (an F3 selection and) F7 with typed, Enter;
  // a pause before F7 and after the find.
  void RunFind(int pair_steps, const std::string& typed, const std::string& selection = "") {
    // The pair is changed first, as the find uses the index of the pair then open; the selection
    // comes next, so that screen 0 already shows it.
    console_.Keys(console::kF10, pair_steps);
    if (!selection.empty()) {
      console_.Key(console::kF3);
      console_.PushText(selection);
      console_.Plain(console::kEnter);
    }
    console_.PushPause();
    console_.Key(console::kF7);
    console_.PushText(typed);
    console_.Plain(console::kEnter);
    // This pause records the result; the idle count of three in the tests is made up of the two
    // pauses here and one later stop.
    console_.PushPause();
    RunBrowser();
  }

  std::string Grid(const console::ScreenBuffer& screen) {
    std::string rows;
    for (int row = kFirstGridRow; row <= kLastGridRow; ++row) rows += screen.RowText(row) + "\n";
    return rows;
  }
};

TEST_F(FindTest, FindsTheFirstRecordAtOrAfterTheTypedKeyInEachPair) {
  // "1430 9000" passes the 5900.0 record, whose key lies below 9000, and lands on 9410.0. "1445"
  // matches no START and lands on the next one, 1500.
  static const struct {
    int pair_steps;  // F10 presses: 0 TIMESKED, 1 TIMEDX, 2 SWSKED, 3 DXSHOWS
    const char* typed;
    const char* prompt;  // the prompt's start on row 25
    const char* top;     // the start of the found record's row
  } kCases[] = {
      {0, "1430", "Find START FREQ: ", "1430  1500   5900.0 Voice of America"},
      {0, "1430 9000", "Find START FREQ: ", "1430  1530   9410.0 BBC World Service"},
      {0, "14", "Find START FREQ: ", "1400  1500   7345.0 Radio Prague"},
      {0, "1445", "Find START FREQ: ", "1500  1600  15400.0 voice of Korea"},
      {1, "Tue", "Find DAY START: ", "Tue 0900  BBC World Service"},
      {1, "Tue 1430", "Find DAY START: ", "Tue 1430  Radio Prague"},
      {1, "tuesday 1500", "Find DAY START: ", "Tue 1600  Voice of Korea"},
      {2, "voice of", "Find STATION START: ", "1430  1500   5900.0 Voice of America"},
      {2, "VOICE OF K", "Find STATION START: ", "1500  1600  15400.0 voice of Korea"},
      {2, "radio p", "Find STATION START: ", "1400  1500   7345.0 Radio Prague"},
      {3, "voice of k", "Find STATION DAY START: ", "Tue 1600  Voice of Korea"},
      {3, "Radio", "Find STATION DAY START: ", "Mon 2330  Radio Habana Cuba"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    // A new console for each case drops the keys and screens of the one before, so the screen
    // numbers start at 0 again.
    console_ = SessionConsole();
    RunFind(c.pair_steps, c.typed);
    ASSERT_EQ(console_.idle_count(), 3u);
    const console::ScreenBuffer& found = console_.IdleScreen(1);
    EXPECT_TRUE(found.RowText(kFirstGridRow).starts_with(c.top)) << Grid(found);
    // The cursor cell: the found record's first column, on row 1.
    EXPECT_EQ(found.At(kFirstGridRow, 1).attribute, 0x70);
    EXPECT_EQ(found.RowText(kStatusRow).substr(0, 16), "Press F1 - Help.");
  }
}

TEST_F(FindTest, ThePromptShowsTheKeyFieldsAndEscCancels) {
  // The three pauses give screen 0 before F7, screen 1 with the prompt filled in and screen 2
  // after Esc.
  console_.PushPause();
  console_.Key(console::kF7);
  console_.PushText("2200");
  console_.PushPause();
  console_.Plain(console::kEsc);
  console_.PushPause();
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 4u);
  const std::string prompt = console_.IdleScreen(1).RowText(kStatusRow);
  EXPECT_TRUE(prompt.starts_with("Find START FREQ: 2200")) << prompt;
  EXPECT_NE(prompt.find("Esc to cancel."), std::string::npos) << prompt;
  EXPECT_EQ(Grid(console_.IdleScreen(2)), Grid(console_.IdleScreen(0)));
  EXPECT_TRUE(console_.IdleScreen(2).RowText(kStatusRow).starts_with("Press F1 - Help."));
}

TEST_F(FindTest, NothingAtOrAfterTheKeyLeavesTheWindowAndSaysSo) {
  // The first three keys lie behind the last entry of their index: the latest START is 2200, for
  // example, and the latest Saturday show 2000. In the last case entries do follow the key, but
  // FREQ > 20000 holds for none, the highest being 15400, so the message speaks of a selection.
  static const struct {
    int pair_steps;
    const char* typed;
    const char* selection;
    const char* message;
  } kCases[] = {
      {0, "2300", "", "Nothing at or after \"2300\" in TIMESKED.NDX order."},
      {1, "Sat 2100", "", "Nothing at or after \"Sat 2100\" in TIMEDX.NDX order."},
      {2, "zz", "", "Nothing at or after \"zz\" in SWSKED.NDX order."},
      {0, "1430", "FREQ > 20000", "No selected record at or after \"1430\" in TIMESKED.NDX order."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    console_ = SessionConsole();
    RunFind(c.pair_steps, c.typed, c.selection);
    ASSERT_EQ(console_.idle_count(), 3u);
    EXPECT_EQ(console_.IdleScreen(1).RowText(kStatusRow), db::Fit(c.message, 80));
    EXPECT_EQ(Grid(console_.IdleScreen(1)), Grid(console_.IdleScreen(0)));
    EXPECT_GE(console_.BeepsBefore(1), 1);
  }
}

// Under a selection the first selected record at or after the key is found.
TEST_F(FindTest, UnderASelectionFindsTheFirstSelectedRecord) {
  // Two records start at 1430: 5900.0 fails the selection, so 9410.0 is found. 9500.0 is selected
  // too, but its START of 1200 lies before the key, so three rows are filled and the fourth is
  // blank.
  RunFind(0, "1430", "FREQ > 9000");
  const console::ScreenBuffer& found = console_.IdleScreen(1);
  EXPECT_TRUE(found.RowText(kFirstGridRow).starts_with("1430  1530   9410.0 BBC World Service"))
      << Grid(found);
  EXPECT_TRUE(found.RowText(kFirstGridRow + 1).starts_with("1500  1600  15400.0 voice of Korea"));
  EXPECT_TRUE(found.RowText(kFirstGridRow + 2).starts_with("2200  2400  11700.0 Voice of Turkey"));
  EXPECT_EQ(db::Trim(found.RowText(kFirstGridRow + 3)), "");
}

TEST(KeyFieldsTest, TheFieldsAKeyExpressionNamesInTheirOrder) {
  ColumnTable columns;
  columns.Reset();
  const char* names[] = {"START", "STOP", "FREQ", "STATION", "DAY", "AND"};
  // Headings are padded to 10 characters, so a match depends on KeyFields trimming them. The
  // column called AND shows that .AND. is not read as a name.
  for (int f = 1; f <= 6; ++f) columns.Field(f).heading = db::Fit(names[f - 1], 10);
  static const struct {
    const char* expression;
    std::vector<int> fields;
  } kCases[] = {
      {"START+STR(FREQ,8,1)", {1, 3}},
      {"UPPER(STATION)+START", {4, 1}},
      {"STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START", {5, 1}},
      {"upper(station) + day + station", {4, 5}},
      {"\"START\"+'STOP'+[FREQ]+STOP", {2}},
      {"START .AND. STOP", {1, 2}},
      {"SWSKED->START", {1}},
      {"STR (FREQ)", {3}},
      {"UNKNOWN+12", {}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(KeyFields(c.expression, columns, 6), c.fields) << c.expression;
  }
}

}  // namespace
}  // namespace app::testing
