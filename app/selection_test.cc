// Record selection (F3): the panel and its prompt, the expressions it
// accepts and refuses, and the selection honoured by every later fill and
// scroll.
#include <gtest/gtest.h>

#include "app/browser_test_util.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

constexpr uint8_t kPlain = 0x17;   // 7 on 1
constexpr uint8_t kBright = 0x1F;  // 15 on 1
constexpr uint8_t kField = 0x70;   // 0 on 7

const char kRange[] = "START >= [0300] .AND. START <= [0600]";
constexpr int kRecords = 1000;

std::string Chars(int count, int code) {
  return std::string(static_cast<size_t>(count), static_cast<char>(code));
}
std::string Char(int code) { return std::string(1, static_cast<char>(code)); }

// The STARTs on grid rows 1..16.
std::vector<std::string> GridStarts(const console::ScreenBuffer& screen) {
  std::vector<std::string> starts;
  for (int row = 8; row <= 23; ++row) starts.push_back(screen.RowText(row).substr(0, 4));
  return starts;
}

// The STARTs of the records at positions first.. of order, as the grid
// shows them (blank rows after the last).
std::vector<std::string> Starts(const std::vector<int>& order, size_t first) {
  std::vector<std::string> starts;
  for (size_t i = first; i < first + 16; ++i) {
    starts.push_back(i < order.size() ? DatabaseTest::StartOf(order[i]) : "    ");
  }
  return starts;
}

// The records in time order whose START lies from low to high.
std::vector<int> Between(const std::string& low, const std::string& high) {
  std::vector<int> selected;
  for (int record : DatabaseTest::TimeOrder(kRecords)) {
    const std::string start = DatabaseTest::StartOf(record);
    if (start >= low && start <= high) selected.push_back(record);
  }
  return selected;
}

// The edit field on row 8: columns 8 to 80.
std::string FieldText(const console::ScreenBuffer& screen) { return screen.RowText(8).substr(7); }

class SelectionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildSchedule(kRecords, 3);
  }
  void Type(const std::string& text) { console_.PushText(text); }
  void Key(uint8_t scan_code) { console_.Key(scan_code); }
  void Plain(uint8_t code) { console_.Plain(code); }
  void Pause() { console_.PushPause(); }
  // F3, the expression typed into the empty field, Enter.
  void Select(const std::string& expression) {
    Key(console::kF3);
    Type(expression);
    Plain(console::kEnter);
  }
};

TEST_F(SelectionTest, PanelAndPromptWithoutAndWithASelection) {
  Key(console::kF3);
  Pause();
  Type(kRange);
  Plain(console::kEnter);
  Key(console::kF3);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  const console::ScreenBuffer& panel = console_.IdleScreen(0);
  // Without a selection the editor's blank field covers "<all records>".
  EXPECT_EQ(panel.RowText(8), db::Fit("Where?:", 80));
  EXPECT_EQ(panel.At(8, 1).attribute, kPlain);
  for (int column = 8; column <= 80; ++column) {
    EXPECT_EQ(panel.At(8, column).attribute, kField) << column;
  }
  EXPECT_EQ(panel.RowText(9), Chars(80, 205));
  EXPECT_EQ(panel.At(9, 40).attribute, kBright);
  EXPECT_EQ(panel.RowText(11).substr(9, 62), " " + Chars(60, 220) + " ");
  for (int row = 12; row <= 20; ++row) {
    EXPECT_EQ(panel.RowText(row)[10], static_cast<char>(221)) << row;
    EXPECT_EQ(panel.RowText(row)[69], static_cast<char>(222)) << row;
  }
  EXPECT_EQ(panel.RowText(21).substr(10, 60), Chars(60, 223));
  EXPECT_EQ(panel.RowText(13).substr(16, 46), "Example: START >= [0300] .AND. START <= [0600]");
  EXPECT_EQ(panel.At(13, 17).attribute, kPlain);
  EXPECT_EQ(panel.At(13, 26).attribute, kBright);
  EXPECT_EQ(panel.At(13, 41).attribute, kPlain);
  EXPECT_EQ(panel.At(13, 48).attribute, kBright);
  EXPECT_EQ(panel.RowText(15).substr(25, 40), "Will select and list only those stations");
  EXPECT_EQ(panel.RowText(16).substr(25, 41), "found in the data base where the starting");
  EXPECT_EQ(panel.RowText(17).substr(25, 43), "time falls between 0300 and 0500 inclusive.");
  EXPECT_EQ(panel.RowText(19).substr(14, 48), "Press F10- to list all records in the data file.");
  EXPECT_EQ(panel.At(19, 21).attribute, kBright);
  const std::string prompt = "Enter new RECORD SELECTION.  Press Enter" + Char(17) + Char(217) +
                             " to continue.  Esc to cancel. ";
  EXPECT_EQ(panel.RowText(25), db::Fit(prompt, 80));
  EXPECT_EQ(panel.At(25, 11).attribute, kBright);
  // With a selection in force the field starts with it.
  EXPECT_EQ(FieldText(console_.IdleScreen(1)), db::Fit(kRange, 73));
  EXPECT_EQ(console_.IdleScreen(1).At(8, 8).attribute, kField);
}

TEST_F(SelectionTest, RangeSelectsExactlyItsRecordsThroughPagesAndScrolls) {
  const std::vector<int> selected = Between("0300", "0600");
  ASSERT_GT(selected.size(), 20u);
  Key(console::kDown);
  Key(console::kDown);
  Select(kRange);
  Pause();
  Key(console::kPgDn);
  Pause();
  Key(console::kCtrlPgUp);
  Pause();
  Key(console::kCtrlPgDn);
  Pause();
  Key(console::kPgDn);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 5u);
  const console::ScreenBuffer& selected_screen = console_.IdleScreen(0);
  EXPECT_EQ(GridStarts(selected_screen), Starts(selected, 0));
  // The cursor is on the first row and the first column of the refilled window.
  EXPECT_EQ(selected_screen.At(8, 1).attribute, kField);
  EXPECT_EQ(selected_screen.RowText(25).substr(0, 16), "Press F1 - Help.");
  const size_t after_page = std::min<size_t>(16, selected.size() - 16);
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(selected, after_page));
  EXPECT_EQ(GridStarts(console_.IdleScreen(2)), Starts(selected, 0));
  EXPECT_EQ(GridStarts(console_.IdleScreen(3)), Starts(selected, selected.size() - 16));
  // Nothing selected follows the last: a beep, the window stays.
  EXPECT_EQ(GridStarts(console_.IdleScreen(4)), Starts(selected, selected.size() - 16));
  EXPECT_EQ(console_.BeepsBefore(4), 1);
}

TEST_F(SelectionTest, RefusedExpressionsShowTheirMessageAndStayForCorrection) {
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"STATION", "Select expression must return a logical result."},
      {"FREQ + 1", "Select expression must return a logical result."},
      {"STRAT >= [0300]", "Error in field name"},
      {"START >= [0300", "Quotation mark missing from literal"},
      {"(START >= [0300]", "Missing right parenthesis"},
  };
  for (const auto& c : cases) {
    SessionConsole console;
    console.PushKey(console::ExtendedKey(console::kF3));
    console.PushText(c.typed);
    console.PushKey(console::OrdinaryKey(console::kEnter));
    console.PushPause();
    // The next key clears the message; Esc then leaves the prompt with the
    // window as it was.
    console.PushKey(console::ExtendedKey(console::kEnd));
    console.PushPause();
    console.PushKey(console::OrdinaryKey(console::kEsc));
    console.PushPause();
    Browser browser(console, system_);
    browser.Run();
    ASSERT_GE(console.idle_count(), 3u) << c.typed;
    const console::ScreenBuffer& refused = console.IdleScreen(0);
    EXPECT_EQ(refused.RowText(25), db::Fit(std::string("ERROR: ") + c.message, 80)) << c.typed;
    EXPECT_EQ(refused.At(25, 1).attribute, kBright) << c.typed;
    EXPECT_EQ(refused.At(25, 8).attribute, kPlain) << c.typed;
    EXPECT_EQ(console.BeepsBefore(0), 1) << c.typed;
    EXPECT_EQ(FieldText(refused), db::Fit(c.typed, 73)) << c.typed;
    EXPECT_EQ(console.IdleScreen(1).RowText(25).substr(0, 28), "Enter new RECORD SELECTION. ")
        << c.typed;
    EXPECT_EQ(GridStarts(console.IdleScreen(2)), Starts(TimeOrder(kRecords), 0)) << c.typed;
  }
}

TEST_F(SelectionTest, PromptLineRestoredAfterAnErrorLeavesTheFieldAlone) {
  Key(console::kF3);
  Type("  STATION");
  Plain(console::kEnter);
  Key(console::kIns);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 1u);
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(screen.RowText(25).substr(0, 28), "Enter new RECORD SELECTION. ");
  EXPECT_EQ(FieldText(screen), db::Fit("  STATION", 73));
  EXPECT_EQ(screen.At(8, 10).attribute, kField);
  EXPECT_EQ(screen.RowText(13).substr(16, 8), "Example:");
}

TEST_F(SelectionTest, RefillAfterAKeyEditLeavesNoRefillOwed) {
  // The first record's key moves to the end as F3 leaves it; the refill
  // from the top replaces the window, so Down then only moves the cursor.
  const std::vector<int> order = TimeOrder(kRecords);
  ASSERT_EQ(StartOf(order[0])[0], '0');
  Plain('9');
  Key(console::kF3);
  Plain(console::kEnter);
  Key(console::kDown);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 1u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(order, 1));
  EXPECT_EQ(console_.IdleScreen(0).At(9, 1).attribute, kField);
}

TEST_F(SelectionTest, SelectionThatNoRecordSatisfiesLeavesTheWindowEmpty) {
  Key(console::kDown);
  Key(console::kDown);
  Select("START > [9999]");
  Pause();
  Key(console::kPgDn);
  Key(console::kDown);
  Plain('x');
  Pause();
  Key(console::kF3);
  Key(console::kF10);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts({}, 0));
  EXPECT_EQ(console_.IdleScreen(0).RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts({}, 0));
  EXPECT_EQ(GridStarts(console_.IdleScreen(2)), Starts(TimeOrder(kRecords), 0));
  EXPECT_EQ(console_.IdleScreen(2).At(8, 1).attribute, kField);
}

TEST_F(SelectionTest, CorrectedEntryIsTaken) {
  Select("STRAT >= [9900]");
  Key(console::kHome);
  Type("START");
  Plain(console::kEnter);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 1u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(Between("9900", "9999"), 0));
}

TEST_F(SelectionTest, EmptyEntryKeepsTheSelectionAndF10ClearsIt) {
  const std::vector<int> all = TimeOrder(kRecords);
  const std::vector<int> selected = Between("0300", "0600");
  // Enter on the blank field with no selection: all records, from the top.
  Key(console::kDown);
  Key(console::kDown);
  Key(console::kF3);
  Plain(console::kEnter);
  Pause();
  Select(kRange);
  // The text deleted with Del, then Enter: the selection stays.
  Key(console::kF3);
  for (int i = 0; i < 40; ++i) Key(console::kDel);
  Plain(console::kEnter);
  Pause();
  Key(console::kF3);
  Pause();
  // F10 in the prompt lists all records again.
  Key(console::kF10);
  Pause();
  Key(console::kF3);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 5u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(all, 0));
  EXPECT_EQ(console_.IdleScreen(0).At(8, 1).attribute, kField);
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(selected, 0));
  EXPECT_EQ(FieldText(console_.IdleScreen(2)), db::Fit(kRange, 73));
  EXPECT_EQ(GridStarts(console_.IdleScreen(3)), Starts(all, 0));
  EXPECT_EQ(console_.BeepsBefore(3), 0);
  EXPECT_EQ(FieldText(console_.IdleScreen(4)), std::string(73, ' '));
}

TEST_F(SelectionTest, LeftOnTheFirstCharacterTakesTheText) {
  Key(console::kF3);
  Type("start >= [0300] .and. start <= [0600]");
  Pause();
  Key(console::kHome);
  Key(console::kLeft);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  // The text keeps the case it was typed in.
  EXPECT_EQ(FieldText(console_.IdleScreen(0)),
            db::Fit("start >= [0300] .and. start <= [0600]", 73));
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(Between("0300", "0600"), 0));
  EXPECT_EQ(console_.IdleScreen(1).RowText(25).substr(0, 16), "Press F1 - Help.");
}

TEST_F(SelectionTest, LongExpressionScrollsInTheFieldAndIsTakenWhole) {
  const std::string expression =
      "START >= [0300] .AND. START <= [0600] .AND. STATION >= [STATION] .AND. FREQ >= 5000.0";
  ASSERT_GT(expression.size(), 73u);
  ASSERT_LE(expression.size(), 100u);
  Key(console::kF3);
  Type(expression);
  Pause();
  Plain(console::kEnter);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 2u);
  // The view jumps right by 8 characters at a time.
  const std::string field = FieldText(console_.IdleScreen(0));
  EXPECT_EQ(field, db::Fit(expression.substr(16), 73));
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(Between("0300", "0600"), 0));
}

TEST_F(SelectionTest, EscCancelsWithoutARefill) {
  const std::vector<int> selected = Between("0300", "0600");
  Select(kRange);
  Key(console::kDown);
  Key(console::kDown);
  Key(console::kF3);
  Key(console::kHome);
  Type("STOP = [2359]");
  Pause();
  Plain(console::kEsc);
  Pause();
  Key(console::kF3);
  Pause();
  Plain(console::kEsc);
  Pause();
  // Esc in the browse still ends the program: no wait follows it.
  Plain(console::kEsc);
  Pause();
  EXPECT_EQ(RunBrowser(), 0);
  ASSERT_EQ(console_.idle_count(), 4u);
  const console::ScreenBuffer& cancelled = console_.IdleScreen(1);
  EXPECT_EQ(GridStarts(cancelled), Starts(selected, 0));
  // The cursor stayed on row 3.
  EXPECT_EQ(cancelled.At(10, 1).attribute, kField);
  EXPECT_EQ(cancelled.RowText(25).substr(0, 16), "Press F1 - Help.");
  // The selection in force is the one before the prompt opened.
  EXPECT_EQ(FieldText(console_.IdleScreen(2)), db::Fit(kRange, 73));
  ASSERT_FALSE(console_.lines_after_exit().empty());
}

TEST_F(SelectionTest, AnotherPairOpensWithoutTheSelection) {
  Select("START >= [9900]");
  Pause();
  Key(console::kF10);
  Pause();
  console_.Keys(console::kF10, 3);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  EXPECT_EQ(GridStarts(console_.IdleScreen(0)), Starts(Between("9900", "9999"), 0));
  // DXSHOWS lists its three records.
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(TimeOrder(3), 0));
  EXPECT_EQ(console_.IdleScreen(2).RowText(3).substr(11, 12), "TIMESKED.NDX");
  EXPECT_EQ(GridStarts(console_.IdleScreen(2)), Starts(TimeOrder(kRecords), 0));
}

TEST_F(SelectionTest, MenuEntryAndF3InTheMenuOpenThePrompt) {
  Key(console::kF1);
  Key(console::kDown);
  Plain(console::kEnter);
  Pause();
  Type(kRange);
  Plain(console::kEnter);
  Pause();
  Key(console::kF1);
  Key(console::kF3);
  Key(console::kF10);
  Pause();
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  const console::ScreenBuffer& prompt = console_.IdleScreen(0);
  EXPECT_EQ(prompt.RowText(25).substr(0, 28), "Enter new RECORD SELECTION. ");
  // The menu box is gone behind the panel.
  EXPECT_EQ(prompt.RowText(11).substr(70, 10), std::string(10, ' '));
  EXPECT_EQ(GridStarts(console_.IdleScreen(1)), Starts(Between("0300", "0600"), 0));
  EXPECT_EQ(console_.IdleScreen(1).RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(GridStarts(console_.IdleScreen(2)), Starts(TimeOrder(kRecords), 0));
}

// A console whose stop request (a signal) arrives as soon as its script
// has been read, before the program asks for more.
class StopAtScriptEndConsole : public SessionConsole {
 public:
  bool StopRequested() override { return pending() == 0 || SessionConsole::StopRequested(); }
};

// A selection that matches nothing passes over the whole data file; a stop
// request ends that fill at once instead of after the last record.
TEST_F(SelectionTest, StopRequestEndsAFillThatFindsNothing) {
  // A pool of 64 KB reads the file a few blocks at a time.
  system_.SetEnvironment("DBPOOL", "64");
  BuildSchedule(400, 3);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    StopAtScriptEndConsole stopping;
    SessionConsole plain;
    SessionConsole& console = stop ? stopping : plain;
    console.PushPause();
    console.Key(console::kF3);
    console.PushText("START = [XXXX]");
    console.Plain(console::kEnter);
    int before = 0;
    console.AtNextWait([&] { before = system_.read_calls(); });
    Browser browser(console, system_);
    EXPECT_EQ(browser.Run(), 0);
    const int reads = system_.read_calls() - before;
    // The whole data file is more than 40 blocks, read several at a time.
    if (stop) {
      EXPECT_LT(reads, 5);
    } else {
      EXPECT_GT(reads, 10);
    }
  }
}

}  // namespace
}  // namespace app::testing
