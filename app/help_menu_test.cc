// The help menu (F1) with its keys and commands, and the edit-keys screen
// (F2).
#include <gtest/gtest.h>

#include "app/browser_test_util.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

// Feeds scripted key lists to a real Browser on a console double and compares the screens captured
// at its waits with expected text and attributes. Each session gets a fresh console and browser,
// while the data files stay on disk for the whole test, so an edit or deletion mark made by one
// session is what the next one opens. That is why some tests run their sessions in a fixed order
// or rebuild the files between them. Where the effect lies in the data, the test reads the record
// back from the file after the session.
constexpr uint8_t kPlain = 0x17;       // 7 on 1
constexpr uint8_t kBright = 0x1F;      // 15 on 1
constexpr uint8_t kMenuColour = 0x70;  // 0 on 7
// The same value as kMenuColour but a different meaning: the grid's current cell. In the menu the
// roles turn round, with entries in 0x70 and the highlighted one in kPlain.
constexpr uint8_t kCursorCell = 0x70;

// A session's keys: KeyTexts, and "" for a pause.
const std::string kPause;
std::string Ext(uint8_t scan_code) { return console::ExtendedKey(scan_code); }
std::string Plain(uint8_t code) { return console::OrdinaryKey(code); }

// Codes such as 205 lie beyond a signed char; the cast keeps the byte, which is what the
// box-drawing comparisons need.
std::string Chars(int count, int code) {
  return std::string(static_cast<size_t>(count), static_cast<char>(code));
}
std::string Char(int code) { return std::string(1, static_cast<char>(code)); }

// The highlighted menu entry (1..10), or 0 when none is; -1 when more than
// one is.
int HighlightedEntry(const console::ScreenBuffer& screen) {
  // Entry numbers count screen rows from row 11, separators included, so a highlight on row 15
  // gives 5. The separators are 2, 4, 7 and 9, leaving 1, 3, 5, 6, 8 and 10 as the commands.
  int found = 0;
  for (int row = 11; row <= 20; ++row) {
    // Column 53 is the blank before an entry's text and column 54 its first letter or a
    // separator's line. The grid is plain as well, so the result means something while the menu is
    // shown.
    if (screen.At(row, 53).attribute == kPlain && screen.At(row, 54).character != ' ') {
      // Once found is -1 it is no longer 0, so a third highlighted row keeps it at -1.
      found = found == 0 ? row - 10 : -1;
    }
  }
  return found;
}

class HelpMenuTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The tests call TimeOrder(40) for the expected record order, so the 40 here and there must
    // change together.
    BuildSchedule(40, 3);
  }

  // Runs a whole session on its own console with keys; returns the screens
  // at its waits.
  std::vector<console::ScreenBuffer> Session(const std::vector<std::string>& keys) {
    // A pause that is reached gives one screen, and a browse still waiting when the keys run out
    // gives one more: one pause yields two screens, or one if Esc ends the program right after it.
    // The tests use these counts to tell whether the program ended.
    SessionConsole console;
    for (const std::string& key : keys) {
      if (key.empty()) {
        console.PushPause();
      } else {
        console.PushKey(key);
      }
    }
    Browser browser(console, system_);
    browser.Run();
    // Overwritten by each session, like beeps_, so a test must look at both before it starts the
    // next one.
    exit_lines_ = console.lines_after_exit();
    std::vector<console::ScreenBuffer> screens;
    for (size_t i = 0; i < console.idle_count(); ++i) screens.push_back(console.IdleScreen(i));
    beeps_ = console.beeps();
    return screens;
  }

  // Record number's image in SWSKED.DBF as the file holds it.
  std::string RecordOnFile(double number) {
    // Opens the file with an engine of its own after the session's Browser is gone, so the result
    // is what was written and not what a window held. Character 0 of the image is the deletion
    // mark, and the fields start at character 1.
    table::TableEngine tables(system_);
    table::FileHandle handle = 0;
    table::StatusCode status = 0;
    int16_t file_type = 0;
    tables.OpenDataFile(handle, status, "SWSKED", file_type, table::kOpenExisting);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_EQ(status, 0);
    std::string image;
    tables.ReadRecord(handle, status, number, image);
    EXPECT_EQ(status, 0);
    tables.CloseDataFile(handle, status, table::kCloseStopOnHeaderFailure);
    return image;
  }

  std::vector<std::string> exit_lines_;
  int beeps_ = 0;
};

TEST_F(HelpMenuTest, MenuBoxEntriesAndPrompt) {
  const auto screens = Session({Ext(console::kF1), kPause});
  ASSERT_GE(screens.size(), 1u);
  const console::ScreenBuffer& menu = screens[0];
  const std::string inner(25, ' ');
  // Element 0 is screen row 8 and element 13 is row 21.
  const std::vector<std::string> box = {
      Char(201) + Chars(25, 205) + Char(187),
      Char(186) + "         HELP MENU       " + Char(186),
      Char(204) + Chars(25, 205) + Char(185),
      Char(186) + " DISPLAY EDIT KEYS       " + Char(186),
      Char(199) + Chars(25, 196) + Char(182),
      Char(186) + " SELECT RECORDS TO EDIT  " + Char(186),
      Char(199) + Chars(25, 196) + Char(182),
      Char(186) + " MOVE CURRENT COLUMN     " + Char(186),
      Char(186) + " DISPLAY DEFAULT COLUMNS " + Char(186),
      Char(199) + Chars(25, 196) + Char(182),
      Char(186) + " DELETE/UNDELETE RECORD  " + Char(186),
      Char(199) + Chars(25, 196) + Char(182),
      Char(186) + " EXIT SW DATABASE BROWSE " + Char(186),
      Char(200) + Chars(25, 205) + Char(188),
  };
  for (int row = 8; row <= 21; ++row) {
    // Index 51 is column 52. The box takes 27 characters, and the two blanks after it fill the row
    // to column 80, so the comparison also shows that nothing of the grid remains to the right of
    // the menu.
    EXPECT_EQ(menu.RowText(row).substr(51), box[static_cast<size_t>(row - 8)] + "  ") << row;
    EXPECT_EQ(menu.At(row, 52).attribute, kMenuColour) << row;
    EXPECT_EQ(menu.At(row, 79).attribute, kPlain) << row;
  }
  EXPECT_EQ(menu.RowText(9).find("HELP MENU"), 61u);
  // The grid stays beside the menu.
  EXPECT_EQ(menu.RowText(8).substr(0, 4), DatabaseTest::StartOf(TimeOrder(40)[0]));
  EXPECT_EQ(HighlightedEntry(menu), 1);
  EXPECT_EQ(menu.At(11, 53).attribute, kPlain);
  EXPECT_EQ(menu.At(13, 53).attribute, kMenuColour);
  const std::string prompt = "Press " + Char(24) + Char(25) + " Home End to move cursor.  ENTER" +
                             Char(17) + Char(217) + " to select menu item.  ESC to cancel.";
  EXPECT_EQ(menu.RowText(25), db::Fit(prompt, 80));
  // Column 7 holds the first arrow of the key names. They run to the end of "End" in column 17, so
  // column 18 is the first plain cell after them.
  EXPECT_EQ(menu.At(25, 7).attribute, kBright);
  EXPECT_EQ(menu.At(25, 18).attribute, kPlain);
}

TEST_F(HelpMenuTest, CursorKeysWalkPastSeparatorsAndWrap) {
  struct Step {
    std::string key;
    int entry;
    int beeps;
  };
  // Each step starts from the entry the previous one left, so inserting or reordering steps
  // changes the expectations after it. Down from 10 wraps to 1 and Up from 1 to 10 silently,
  // whereas Home on the first entry and End on the last one beep. Keys that have no use in the
  // menu neither move the highlight nor beep.
  const Step steps[] = {
      {Ext(console::kDown), 3, 0},  {Ext(console::kDown), 5, 0},  {Ext(console::kDown), 6, 0},
      {Ext(console::kDown), 8, 0},  {Ext(console::kDown), 10, 0}, {Ext(console::kDown), 1, 0},
      {Ext(console::kUp), 10, 0},   {Ext(console::kUp), 8, 0},    {Ext(console::kUp), 6, 0},
      {Ext(console::kUp), 5, 0},    {Ext(console::kUp), 3, 0},    {Ext(console::kUp), 1, 0},
      {Ext(console::kHome), 1, 1},  {Ext(console::kEnd), 10, 0},  {Ext(console::kEnd), 10, 1},
      {Ext(console::kHome), 1, 0},  {Ext(console::kLeft), 1, 0},  {Ext(console::kRight), 1, 0},
      {Ext(console::kPgUp), 1, 0},  {Ext(console::kPgDn), 1, 0},  {Plain('a'), 1, 0},
      {Plain(console::kTab), 1, 0}, {Ext(console::kF7), 1, 0},
  };
  std::vector<std::string> keys = {Ext(console::kF1), kPause};
  for (const Step& step : steps) {
    keys.push_back(step.key);
    keys.push_back(kPause);
  }
  // Built by hand instead of through Session, which returns just the total of the beeps; here they
  // are needed for each wait.
  SessionConsole console;
  for (const std::string& key : keys) {
    if (key.empty()) {
      console.PushPause();
    } else {
      console.PushKey(key);
    }
  }
  Browser browser(console, system_);
  browser.Run();
  // Wait 0 is the menu as F1 opened it, so step i is seen at wait i + 1.
  ASSERT_GE(console.idle_count(), std::size(steps) + 1);
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(HighlightedEntry(console.IdleScreen(i + 1)), steps[i].entry) << i;
    EXPECT_EQ(console.BeepsBefore(i + 1), steps[i].beeps) << i;
    // The prompt shows that the menu is still open after the step, including after keys it
    // ignores.
    EXPECT_EQ(console.IdleScreen(i + 1).RowText(25).substr(0, 8), "Press " + Char(24) + Char(25))
        << i;
  }
}

// Each command reached through Enter on its entry and through its own key
// leaves the same screens.
TEST_F(HelpMenuTest, EveryCommandThroughEnterAndThroughItsKey) {
  const auto f1 = Ext(console::kF1);
  const auto enter = Plain(console::kEnter);
  const auto down = Ext(console::kDown);
  const auto right = Ext(console::kRight);
  const auto f4 = Ext(console::kF4);
  struct Case {
    const char* name;
    std::vector<std::string> by_entry;
    std::vector<std::string> by_key;
  };
  // The highlight starts on entry 1, so two Downs reach 5 (move column) and three reach 6 (default
  // columns). The last case first moves a column with F4, so that restoring the defaults has a
  // visible effect.
  const Case cases[] = {
      {"edit keys",
       {f1, enter, kPause, Plain('x'), kPause},
       {f1, Ext(console::kF2), kPause, Plain('x'), kPause}},
      {"move column",
       {f1, down, down, enter, kPause, right, enter, kPause},
       {f1, f4, kPause, right, enter, kPause}},
      {"default columns",
       {f4, right, enter, f1, down, down, down, enter, kPause},
       {f4, right, enter, f1, Ext(console::kF5), kPause}},
  };
  for (const Case& c : cases) {
    const auto by_entry = Session(c.by_entry);
    const auto by_key = Session(c.by_key);
    ASSERT_EQ(by_entry.size(), by_key.size()) << c.name;
    for (size_t i = 0; i < by_entry.size(); ++i) {
      EXPECT_EQ(by_entry[i].Text(), by_key[i].Text()) << c.name << " " << i;
    }
  }

  const auto edit_keys = Session(cases[0].by_key);
  // Two pauses and the final wait once the keys have run out.
  ASSERT_EQ(edit_keys.size(), 3u);
  EXPECT_EQ(edit_keys[0].RowText(9).substr(24, 40), "Move cursor Left or Right one character.");
  // Any key closes the screen: the browse is back as it was.
  const auto plain = Session({kPause});
  EXPECT_EQ(edit_keys[1].Text(), plain[0].Text());

  const auto moving = Session(cases[1].by_key);
  ASSERT_EQ(moving.size(), 3u);
  EXPECT_EQ(moving[0].RowText(25).substr(0, 15), "MOVING column! ");
  // The menu is gone while the column moves.
  EXPECT_EQ(moving[0].At(11, 60).attribute, kPlain);
  // F4, Right and Enter moved START one place to the right, past STOP.
  EXPECT_EQ(moving[1].RowText(6).substr(0, 11), "STOP START ");

  // The mark changes on file, so the two ways run one after the other:
  // Enter on the entry marks the record, F6 unmarks it again.
  const int first = TimeOrder(40)[0];
  // Four Downs go 1, 3, 5, 6, 8, and entry 8 is delete/undelete. The cursor has not moved in the
  // grid, so the record marked is the first in time order.
  const auto marked = Session({f1, down, down, down, down, enter, kPause});
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].RowText(25).substr(35, 7), "DELETED");
  EXPECT_EQ(RecordOnFile(first)[0], '*');
  const auto unmarked = Session({f1, Ext(console::kF6), kPause});
  ASSERT_EQ(unmarked.size(), 2u);
  // The session behind plain ran before the record was marked, so it serves as the unmarked
  // reference.
  EXPECT_EQ(unmarked[0].Text(), plain[0].Text());
  EXPECT_EQ(RecordOnFile(first)[0], ' ');

  const auto defaults = Session(cases[2].by_key);
  ASSERT_EQ(defaults.size(), 2u);
  EXPECT_EQ(defaults[0].RowText(6).substr(0, 11), "START STOP ");
  EXPECT_EQ(defaults[0].At(8, 1).attribute, kCursorCell);
}

TEST_F(HelpMenuTest, F8MakesTheCursorRecordTheTopRow) {
  const auto down = Ext(console::kDown);
  // Three Downs put the cursor on order[3]; F8 then has to bring that record to the top.
  const auto screens = Session({down, down, down, Ext(console::kF1), Ext(console::kF8), kPause});
  ASSERT_EQ(screens.size(), 2u);
  const std::vector<int> order = TimeOrder(40);
  for (int row = 1; row <= 16; ++row) {
    // Grid row 1 is screen row 8 and must show order[3], and row 16 must show order[18], well
    // within the 40 records.
    EXPECT_EQ(screens[0].RowText(row + 7).substr(0, 4), DatabaseTest::StartOf(order[row + 2]))
        << row;
  }
  EXPECT_EQ(screens[0].At(8, 1).attribute, kCursorCell);
  EXPECT_EQ(screens[0].RowText(25).substr(0, 16), "Press F1 - Help.");
}

TEST_F(HelpMenuTest, F9F10AndEscOnlyCloseTheMenu) {
  const auto before = Session({kPause});
  for (const std::string& key : {Ext(console::kF9), Ext(console::kF10), Plain(console::kEsc)}) {
    // The later Esc proves the menu was closed: with the menu open it would merely close it, and
    // the second pause would add a screen.
    const auto screens = Session({Ext(console::kF1), key, kPause, Plain(console::kEsc), kPause});
    // The same pair, the grid and the prompt as before the menu opened; Esc
    // in the browse afterwards ends the program.
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].Text(), before[0].Text());
    EXPECT_EQ(beeps_, 0);
    ASSERT_FALSE(exit_lines_.empty());
  }
}

TEST_F(HelpMenuTest, ExitEntryEndsTheProgramWithTheEditedRecordWritten) {
  const int first = TimeOrder(40)[0];
  // The typed X is still an unsaved edit when the menu opens. End and Enter choose the exit entry,
  // so the pause is never reached and no screen is captured.
  const auto screens =
      Session({Plain('X'), Ext(console::kF1), Ext(console::kEnd), Plain(console::kEnter), kPause});
  EXPECT_TRUE(screens.empty());
  ASSERT_FALSE(exit_lines_.empty());
  EXPECT_EQ(exit_lines_[0], "Browse SW Database");
  // The blank deletion mark, the typed X in place of START's first character, then the other three
  // characters unchanged.
  EXPECT_EQ(RecordOnFile(first).substr(0, 5), " X" + DatabaseTest::StartOf(first).substr(1));
}

// A key edit moves the record's index entry as the record is left for a
// dialog; the refill around its old place that the move owes comes at the
// next vertical move after the dialog, as it does without one.
TEST_F(HelpMenuTest, DialogsKeepTheRefillAKeyEditOwes) {
  // Every session writes its edit to the files, so each dialog needs the original schedule again
  // to start from the same state as the session without one. Removing a file that does not exist
  // is no error for std::filesystem::remove.
  const auto rebuild = [this] {
    for (const char* name :
         {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX", "DXSHOWS.DBF", "TIMEDX.NDX", "DXSHOWS.NDX"}) {
      std::filesystem::remove(name);
    }
    BuildSchedule(40, 3);
  };
  const auto edit = Plain('9');
  const auto down = Ext(console::kDown);
  const auto without_dialog = Session({edit, down, kPause});
  ASSERT_GE(without_dialog.size(), 1u);
  // Each dialog is left without changing the view: the column move is ended at once, and the
  // columns already have their default order. Any difference in the final screen therefore comes
  // from the refill.
  const struct {
    const char* name;
    std::vector<std::string> keys;
  } dialogs[] = {
      {"edit keys", {Ext(console::kF2), Plain('x')}},
      {"menu closed", {Ext(console::kF1), Plain(console::kEsc)}},
      {"column move", {Ext(console::kF4), Plain(console::kEnter)}},
      {"default columns", {Ext(console::kF5)}},
  };
  for (const auto& dialog : dialogs) {
    rebuild();
    std::vector<std::string> keys = {edit};
    keys.insert(keys.end(), dialog.keys.begin(), dialog.keys.end());
    keys.push_back(down);
    keys.push_back(kPause);
    const auto with_dialog = Session(keys);
    ASSERT_GE(with_dialog.size(), 1u) << dialog.name;
    EXPECT_EQ(with_dialog[0].Text(), without_dialog[0].Text()) << dialog.name;
  }
}

// Places text into a row of 80 characters from column (1-based).
void Place(std::string& row, int column, const std::string& text) {
  // Replaces as many characters as it writes, so the row keeps its 80 provided the text ends by
  // column 80; a longer text would lengthen it.
  row.replace(static_cast<size_t>(column - 1), text.size(), text);
}

TEST_F(HelpMenuTest, EditKeysScreenAsText) {
  const auto screens = Session({Ext(console::kF2), kPause, Plain(console::kEsc), kPause});
  // Esc on the screen ends the program.
  ASSERT_EQ(screens.size(), 1u);
  ASSERT_FALSE(exit_lines_.empty());
  const console::ScreenBuffer& keys = screens[0];
  // Screen rows 8 to 23, so row r is rows[r - 8]. Each starts as two border characters around 78
  // blanks, and the first and last are then replaced by full-width edges.
  std::vector<std::string> rows(16, Char(221) + std::string(78, ' ') + Char(222));
  rows[0] = Chars(80, 220);
  rows[15] = Chars(80, 223);
  const auto place = [&rows](int row, int column, const std::string& text) {
    Place(rows[static_cast<size_t>(row - 8)], column, text);
  };
  place(9, 18, Char(27) + Char(26) + "     Move cursor Left or Right one character.");
  place(10, 15, "Home End  Move cursor to Beginning or End of field.");
  place(11, 18, Char(24) + Char(25) + "     Move cursor Up or Down one field.");
  place(12, 18, "Tab    Move cursor to Next field.");
  place(13, 15, "PgUp PgDn Scroll screen Up or Down one page.");
  place(14, 8, "Ctrl + PgUp PgDn Scroll screen to Top or Bottom of file.");
  place(15, 15, "Ctrl + " + Char(27) + Char(26) + " Shift screen Left or Right one column.");
  place(16, 15, "Del       Delete character at cursor position.");
  place(17, 15, "Ins       Toggle Insert character On or Off.");
  place(18, 2, Chars(78, 196));
  place(19, 5, "F1 - Display HELP screen.");
  place(20, 5, "F2 - Display EDIT keys.");
  place(21, 5, "F3 - Select records to be edited.");
  place(22, 5, "F4 - Move current column.");
  place(19, 44, "F5 - Display default columns.");
  place(20, 44, "F6 - Delete/Undelete record.");
  place(21, 44, "F10- Change Database/Index.");
  place(22, 44, "ESC- Exit SW Browse.");
  for (int row = 8; row <= 23; ++row) {
    EXPECT_EQ(keys.RowText(row), rows[static_cast<size_t>(row - 8)]) << row;
  }
  // Key texts bright, descriptions and the frame plain.
  const struct {
    // The bright part includes the blanks up to the description. On row 9 the arrows start in
    // column 18 and the description in column 25, so 24 is still bright; on row 22 "ESC- " fills
    // columns 44 to 48 and 49 is plain.
    int row, column;
    uint8_t attribute;
  } colours[] = {{8, 1, kPlain},   {9, 1, kPlain},   {9, 18, kBright},  {9, 24, kBright},
                 {9, 25, kPlain},  {14, 8, kBright}, {14, 24, kBright}, {14, 25, kPlain},
                 {18, 2, kPlain},  {19, 5, kBright}, {19, 10, kPlain},  {22, 48, kBright},
                 {22, 49, kPlain}, {22, 80, kPlain}};
  for (const auto& c : colours) {
    EXPECT_EQ(keys.At(c.row, c.column).attribute, c.attribute) << c.row << "," << c.column;
  }
  EXPECT_EQ(keys.RowText(25), db::Fit("Press Any key to continue.", 80));

  // Reached from the menu, the screen still ends the program on Esc.
  exit_lines_.clear();
  const auto from_menu =
      Session({Ext(console::kF1), Ext(console::kF2), kPause, Plain(console::kEsc), kPause});
  ASSERT_EQ(from_menu.size(), 1u);
  EXPECT_EQ(from_menu[0].Text(), keys.Text());
  EXPECT_FALSE(exit_lines_.empty());
}

}  // namespace
}  // namespace app::testing
