// The field editor: its keys, the checks by field type, insert and
// overwrite, the numeric reformat and the scrolling of a wide field.
#include <gtest/gtest.h>

#include "app/edit_test_util.h"

namespace app::testing {
namespace {

using console::ExtendedKey;
using console::OrdinaryKey;

const std::array<const char*, 4> kNoIndex = {"SWSKED", "SWSKED", "SWSKED", "SWSKED"};

// Screen columns: AMOUNT 1-7, FLAG 8-12, NOTE 13-23.
std::vector<FixtureField> CellFields() {
  return {{"AMOUNT", 'N', 6, 2}, {"FLAG", 'L', 1, 0}, {"NOTE", 'C', 10, 0}};
}

// Each byte of text as a typed key.
std::vector<std::string> Typed(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.push_back(OrdinaryKey(static_cast<uint8_t>(c)));
  return keys;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kEnter = {OrdinaryKey(console::kEnter)};
const std::vector<std::string> kRight = {ExtendedKey(console::kRight)};
const std::vector<std::string> kLeft = {ExtendedKey(console::kLeft)};
const std::vector<std::string> kEnd = {ExtendedKey(console::kEnd)};
const std::vector<std::string> kHome = {ExtendedKey(console::kHome)};
const std::vector<std::string> kIns = {ExtendedKey(console::kIns)};
const std::vector<std::string> kDel = {ExtendedKey(console::kDel)};
const std::vector<std::string> kBackspace = {OrdinaryKey(console::kBackspace)};
const std::vector<std::string> kCtrlY = {OrdinaryKey(console::kCtrlY)};

class FieldEditorTest : public DatabaseTest {
 protected:
  // Three records, the first holding values; the cursor starts in its
  // first cell.
  void Build(const std::vector<std::string>& values) {
    CreateDataFile("SWSKED", CellFields(), {{values}, {{"  2.00", "Y", "second"}}, {{"  3.00"}}});
    WriteUtcMem(5);
  }
  // The first record's field as it is on file.
  std::string StoredField(int field) {
    const std::string image = ReadImages(system_, "SWSKED").at(0);
    const int offsets[] = {1, 7, 8};
    const int lengths[] = {6, 1, 10};
    return image.substr(offsets[field - 1], lengths[field - 1]);
  }
};

struct EditCase {
  const char* what;
  int field;  // 1 AMOUNT, 2 FLAG, 3 NOTE
  std::vector<std::string> keys;
  std::string stored;
  int beeps;
};

// Every case starts from AMOUNT "  1.50", FLAG "N", NOTE "abcdefghij" and
// ends with Down, which writes the record.
TEST_F(FieldEditorTest, KeysGiveTheStoredField) {
  const EditCase cases[] = {
      {"a typed digit replaces the number", 1, Typed("7") + kEnter, "  7.00", 0},
      {"moving right and Enter reformats", 1, kRight + kEnter, "  1.50", 0},
      {"a refused letter at 3 cuts the text there", 1, kRight + kRight + Typed("a") + kEnter,
       "  0.00", 1},
      {"blanks between typed digits are dropped", 1, Typed("3") + kRight + Typed("4") + kEnter,
       " 34.00", 0},
      {"a second point before the cursor is refused", 1, Typed("1.5.7") + kEnter, "  1.57", 1},
      {"a point with one only right of the cursor is taken", 1, Typed("2.9") + kEnter, "  2.90", 0},
      {"a second minus is refused", 1, Typed("-4-") + kEnter, " -4.00", 1},
      {"blank and plus are refused", 1, Typed(" +5") + kEnter, "  5.00", 2},
      {"Del in a number without moving reads it again", 1, kDel + kEnter, "  1.50", 0},
      // Enter and Down are both refused; the script's end then stops the
      // program, which gives the edit up.
      {"a number too wide is refused, never stored", 1, Typed("12345") + kEnter, "  1.50", 2},
      {"y in a logical field is stored as Y", 2, Typed("y"), "Y", 0},
      {"x in a logical field beeps", 2, Typed("x"), "N", 1},
      {"Right at the last position beeps", 2, kRight, "N", 1},
      {"typing past the end overwrites the last character", 3, kEnd + Typed("XYZ"), "abcdefghiZ",
       0},
      {"insert mode drops the last character", 3, kIns + Typed("Q"), "Qabcdefghi", 0},
      {"insert in the middle", 3, kRight + kRight + kIns + Typed("12"), "ab12cdefgh", 0},
      {"Backspace deletes left of the cursor", 3, kRight + kRight + kBackspace, "acdefghij ", 0},
      {"Backspace at the first position beeps", 3, kBackspace, "abcdefghij", 1},
      {"Del deletes under the cursor", 3, kDel + kDel, "cdefghij  ", 0},
      {"Home goes back to the first position", 3, kEnd + kHome + Typed("Z"), "Zbcdefghij", 0},
      {"Left moves one back", 3, kRight + kRight + kLeft + Typed("*"), "a*cdefghij", 0},
      {"an unknown key beeps", 3, {ExtendedKey(console::kF11)}, "abcdefghij", 1},
      {"Ctrl+Y clears from the cursor: a shorter value leaves no tail", 3,
       kRight + kRight + kRight + kCtrlY + Typed("XY"), "abcXY     ", 0},
      {"Ctrl+Y at the first position clears the whole field", 3, kCtrlY, "          ", 0},
      {"Ctrl+Y past the end clears the last character", 3, kEnd + Typed("XYZ") + kCtrlY,
       "abcdefghi ", 0},
      {"Ctrl+Y in a number drops its digits from the cursor", 1,
       kRight + kRight + kRight + kCtrlY + kEnter, "  1.00", 0},
      {"Ctrl+Y in a number, then digits, gives the new number", 1, kCtrlY + Typed("42") + kEnter,
       " 42.00", 0},
      {"the extended key of Ctrl+Y's code only beeps",
       3,
       {ExtendedKey(console::kCtrlY)},
       "abcdefghij",
       1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    Build({"  1.50", "N", "abcdefghij"});
    console_ = SessionConsole();
    for (int tab = 1; tab < c.field; ++tab) console_.Plain(console::kTab);
    for (const std::string& key : c.keys) console_.PushKey(key);
    console_.Key(console::kDown);
    RunBrowser(kNoIndex);
    EXPECT_EQ(StoredField(c.field), c.stored);
    EXPECT_EQ(console_.beeps(), c.beeps);
  }
}

TEST_F(FieldEditorTest, EndStopsAfterTheLastNonBlank) {
  Build({"  1.50", "N", "abc"});
  console_.Plain(console::kTab);
  console_.Plain(console::kTab);
  console_.Key(console::kEnd);
  console_.PushText("X");
  console_.Key(console::kDown);
  RunBrowser(kNoIndex);
  EXPECT_EQ(StoredField(3), "abcX      ");
}

TEST_F(FieldEditorTest, InsertMarkAndCursorPlaces) {
  Build({"  1.50", "N", "abcdefghij"});
  CursorRecorder cursor(console_);
  console_.Plain(console::kTab);
  console_.Plain(console::kTab);
  console_.PushPause();  // 0: NOTE entered
  console_.Key(console::kIns);
  console_.PushPause();  // 1: insert mode on
  console_.Key(console::kEnd);
  console_.PushText("XY");
  console_.PushPause();  // 2: typed past the end
  console_.Key(console::kIns);
  console_.PushPause();  // 3: insert mode off
  console_.Key(console::kIns);
  console_.Key(console::kDown);
  console_.PushPause();  // 4: the next record's first cell
  RunBrowser(kNoIndex);
  ASSERT_GE(console_.idle_count(), 5u);

  const std::string rule(3, static_cast<char>(205));
  EXPECT_EQ(console_.IdleScreen(0).RowText(24).substr(64, 3), rule);
  EXPECT_EQ(console_.IdleScreen(1).RowText(24).substr(64, 3), "INS");
  EXPECT_EQ(console_.IdleScreen(1).At(24, 65).attribute, 0x70);
  EXPECT_EQ(console_.IdleScreen(3).RowText(24).substr(64, 3), rule);
  EXPECT_EQ(console_.IdleScreen(3).At(24, 65).attribute, 0x1F);
  // Insert mode ends with the cell: the next editor starts in overwrite.
  EXPECT_EQ(console_.IdleScreen(4).RowText(24).substr(64, 3), rule);

  // The cursor: at the field's first character, then resting on the last
  // character after typing past the end.
  EXPECT_EQ(cursor.At(0).row, 8);
  EXPECT_EQ(cursor.At(0).column, 13);
  EXPECT_TRUE(cursor.At(0).visible);
  EXPECT_EQ(cursor.At(1).column, 13);
  EXPECT_EQ(cursor.At(2).column, 22);
  EXPECT_EQ(console_.IdleScreen(2).RowText(8).substr(12, 10), "abcdefghiY");
  EXPECT_EQ(console_.IdleScreen(2).At(8, 13).attribute, 0x70);
  EXPECT_EQ(cursor.At(3).column, 22);
  // Down keeps the column.
  EXPECT_EQ(cursor.At(4).row, 9);
  EXPECT_EQ(cursor.At(4).column, 13);
}

TEST_F(FieldEditorTest, LeftAtTheFirstPositionMovesToThePreviousField) {
  Build({"  1.50", "N", "abcdefghij"});
  CursorRecorder cursor(console_);
  console_.Plain(console::kTab);
  console_.Plain(console::kTab);
  console_.Key(console::kRight);
  console_.Key(console::kLeft);
  console_.PushPause();  // 0: NOTE, first position
  console_.Key(console::kLeft);
  console_.PushPause();  // 1: FLAG
  console_.Key(console::kLeft);
  console_.Key(console::kLeft);
  console_.PushPause();  // 2: NOTE again: Shift+Tab wraps from the first column
  RunBrowser(kNoIndex);
  EXPECT_EQ(cursor.At(0).column, 13);
  EXPECT_EQ(cursor.At(1).column, 8);
  EXPECT_EQ(console_.IdleScreen(1).At(8, 8).attribute, 0x70);
  EXPECT_EQ(console_.IdleScreen(1).At(8, 13).attribute, 0x1F);
  EXPECT_EQ(cursor.At(2).column, 13);
  EXPECT_EQ(console_.beeps(), 0);
}

// A number the field cannot hold keeps the cursor in the cell with the
// typed text and the reason on row 25 until it fits.
TEST_F(FieldEditorTest, NumberTooWideIsRefusedUntilCorrected) {
  Build({"  1.50", "N", "abcdefghij"});
  CursorRecorder cursor(console_);
  console_.PushText("12345");
  console_.Plain(console::kEnter);
  console_.PushPause();  // 0: refused
  console_.Plain(console::kTab);
  console_.PushPause();  // 1: refused again, the Tab dropped
  console_.Plain(console::kBackspace);
  console_.Plain(console::kBackspace);
  console_.Plain(console::kEnter);
  console_.PushPause();  // 2: "123" fits: on to FLAG
  console_.Key(console::kDown);
  RunBrowser(kNoIndex);
  ASSERT_GE(console_.idle_count(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const console::ScreenBuffer& screen = console_.IdleScreen(i);
    EXPECT_EQ(screen.RowText(25),
              db::Fit("ERROR: AMOUNT: the number does not fit its width of 6 (2 decimals).", 80));
    EXPECT_EQ(screen.RowText(8).substr(0, 6), "123450");
    EXPECT_EQ(screen.At(8, 1).attribute, 0x70);
    EXPECT_EQ(cursor.At(i).row, 8);
    EXPECT_EQ(cursor.At(i).column, 6);
    EXPECT_EQ(console_.BeepsBefore(i), 1);
  }
  EXPECT_EQ(console_.IdleScreen(2).RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(console_.IdleScreen(2).RowText(8).substr(0, 6), "123.00");
  EXPECT_EQ(cursor.At(2).column, 8);
  EXPECT_EQ(StoredField(1), "123.00");
}

// A stop request while the cell holds a number that does not fit gives the
// record's edit up, as Esc does, and the exit screen says so.
TEST_F(FieldEditorTest, StopOnARefusedNumberWritesNothing) {
  Build({"  1.50", "N", "abcdefghij"});
  console_.Plain(console::kTab);
  console_.Plain(console::kTab);
  console_.PushText("changed");
  console_.Key(console::kHome);
  console_.Key(console::kShiftTab);
  console_.Key(console::kShiftTab);
  console_.PushText("9999");
  const std::string before = ReadImages(system_, "SWSKED").at(0);
  EXPECT_EQ(RunBrowser(kNoIndex), 0);
  EXPECT_EQ(ReadImages(system_, "SWSKED").at(0), before);
  ASSERT_GE(console_.lines_after_exit().size(), 4u);
  EXPECT_EQ(console_.lines_after_exit()[3],
            "The edit of record 1 was not written; every other change was.");
}

// A 100-character field starting at screen column 8 is edited in a window
// of 73 that scrolls by 8.
class WideFieldTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    for (int p = 1; p <= 100; ++p) long_text_ += static_cast<char>(33 + (p - 1) % 90);
    CreateDataFile("SWSKED", {{"AMOUNT", 'N', 6, 2}, {"LONGTEXT", 'C', 100, 0}},
                   {{{"  1.00", long_text_}}});
  }
  // Screen columns 8-80 of grid row 1.
  static std::string View(const console::ScreenBuffer& screen) {
    return screen.RowText(8).substr(7);
  }
  // The 73 characters of the field from position first.
  std::string From(int first) const { return long_text_.substr(first - 1, 73); }
  std::string long_text_;
};

TEST_F(WideFieldTest, ViewJumpsByTheScrollStep) {
  CursorRecorder cursor(console_);
  console_.Plain(console::kTab);
  console_.Keys(console::kRight, 72);
  console_.PushPause();  // 0: position 73, the window's last column
  console_.Key(console::kRight);
  console_.PushPause();  // 1: position 74, the view from 9
  console_.Keys(console::kLeft, 57);
  console_.PushPause();  // 2: position 17, still from 9
  console_.Key(console::kLeft);
  console_.PushPause();  // 3: position 16, within 8 of the edge: from 1
  console_.Key(console::kEnd);
  console_.PushPause();  // 4: position 100, just far enough: from 28
  console_.Key(console::kHome);
  console_.PushPause();  // 5
  RunBrowser(kNoIndex);
  ASSERT_GE(console_.idle_count(), 6u);
  EXPECT_EQ(View(console_.IdleScreen(0)), From(1));
  EXPECT_EQ(cursor.At(0).column, 80);
  EXPECT_EQ(View(console_.IdleScreen(1)), From(9));
  EXPECT_EQ(cursor.At(1).column, 73);
  EXPECT_EQ(View(console_.IdleScreen(2)), From(9));
  EXPECT_EQ(cursor.At(2).column, 16);
  EXPECT_EQ(View(console_.IdleScreen(3)), From(1));
  EXPECT_EQ(cursor.At(3).column, 23);
  EXPECT_EQ(View(console_.IdleScreen(4)), From(28));
  EXPECT_EQ(cursor.At(4).column, 80);
  EXPECT_EQ(View(console_.IdleScreen(5)), From(1));
  EXPECT_EQ(cursor.At(5).column, 8);
}

TEST_F(WideFieldTest, EndFarLeftOfTheViewBringsTheCursorIntoSight) {
  CreateDataFile("SWSKED", {{"AMOUNT", 'N', 6, 2}, {"LONGTEXT", 'C', 100, 0}},
                 {{{"  1.00", "abc"}}});
  CursorRecorder cursor(console_);
  console_.Plain(console::kTab);
  console_.Keys(console::kRight, 90);
  console_.PushPause();  // 0: position 91, the view from 25
  console_.Key(console::kEnd);
  console_.PushPause();  // 1: position 4
  RunBrowser(kNoIndex);
  EXPECT_EQ(console_.IdleScreen(0).RowText(8).substr(7, 3), "   ");
  EXPECT_EQ(cursor.At(0).column, 8 + 91 - 25);
  EXPECT_EQ(console_.IdleScreen(1).RowText(8).substr(7, 4), "abc ");
  EXPECT_EQ(cursor.At(1).column, 11);
}

}  // namespace
}  // namespace app::testing
