/*
 * Checks the bytes that AnsiColor, SgrFor and RenderChanges answer in two ways: against literal
 * escape sequences, and by feeding them to a ModelTerminal and reading back what it then shows.
 * The literal cases start from Blank(), a screen of one repeated cell, so a few Set calls are the
 * whole difference between the two screens. The replay and changed-row cases use screens of varied
 * cells instead, where a cell that is skipped or drawn in the wrong place cannot pass unnoticed as
 * easily.
 */
#include "console/ansi_writer.h"

#include <gtest/gtest.h>

#include "console/terminal_test_util.h"

namespace console {
namespace {

using testing_terminal::ModelTerminal;

TEST(AnsiWriterTest, DosColoursSwapRedAndBlue) {
  // Indexed by DOS colour. Bits 0 and 2 change places and bit 1 stays, so 3 (binary 011) becomes 6
  // (110), while 0, 2, 5 and 7 read the same both ways and keep their number.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) EXPECT_EQ(AnsiColor(dos), kAnsi[dos]) << dos;
}

TEST(AnsiWriterTest, SgrOfAttributes) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
  };
  // 0x9F takes the blink branch: bit 7 adds "5;", foreground 15 gives 90 + 7, and background 1
  // swaps to 4 for 44. 0x68 has the lowest bright foreground, 8, giving 90, and background 6,
  // which swaps to 3 for 43.
  static const Case kCases[] = {
      {0x07, "\x1b[0;37;40m"}, {0x17, "\x1b[0;37;44m"}, {0x1F, "\x1b[0;97;44m"},
      {0x70, "\x1b[0;30;47m"}, {0x4E, "\x1b[0;93;41m"}, {0x9F, "\x1b[0;5;97;44m"},
      {0x31, "\x1b[0;34;46m"}, {0x0C, "\x1b[0;91;40m"}, {0x68, "\x1b[0;90;43m"},
  };
  for (const Case& c : kCases) EXPECT_EQ(SgrFor(c.attribute), c.sgr) << int{c.attribute};
}

ShownScreen Blank() {
  ShownScreen s;
  s.cells.Fill(Cell{' ', 0x17});
  return s;
}

TEST(AnsiWriterTest, NothingChangedSendsNothing) {
  const ShownScreen s = Blank();
  EXPECT_EQ(RenderChanges(&s, s), "");
}

TEST(AnsiWriterTest, SendsOnlyTheChangedCellsAndColoursWhereTheyChange) {
  ShownScreen before = Blank();
  // With the cursor already hidden, the cells need no hide sequence before them and no show
  // sequence after.
  before.cursor = {5, 5, false};
  ShownScreen after = before;
  after.cells.Set(3, 64, Cell{'1', 0x1F});
  // Drawing column 64 leaves the terminal's cursor on 65, so this cell and the next need neither a
  // move nor a colour code.
  after.cells.Set(3, 65, Cell{'2', 0x1F});
  after.cells.Set(3, 66, Cell{':', 0x1F});
  // Columns 67 to 72 are unchanged, so a fresh move is due here, and the attribute differs from
  // the last cell drawn.
  after.cells.Set(3, 73, Cell{'L', 0x17});
  // The attribute carries over from the L, so no colour code is sent. The closing move to 5;5 is
  // needed although the cursor is the same in both screens, because drawing displaced it.
  after.cells.Set(25, 80, Cell{0xB0, 0x17});
  EXPECT_EQ(RenderChanges(&before, after),
            "\x1b[3;64H\x1b[0;97;44m12:"
            "\x1b[3;73H\x1b[0;37;44mL"
            "\x1b[25;80H\xe2\x96\x91"
            "\x1b[5;5H");
}

TEST(AnsiWriterTest, CursorMovesAndVisibility) {
  ShownScreen before = Blank();
  before.cursor = {1, 1, true};
  ShownScreen after = before;
  after.cursor = {8, 12, true};
  EXPECT_EQ(RenderChanges(&before, after), "\x1b[8;12H");
  after.cursor.visible = false;
  EXPECT_EQ(RenderChanges(&before, after), "\x1b[8;12H\x1b[?25l");
  // Leaves visibility as the only difference, so the next answer holds no move.
  before.cursor = after.cursor;
  after.cursor.visible = true;
  EXPECT_EQ(RenderChanges(&before, after), "\x1b[?25h");
  // A visible cursor is hidden while cells are drawn and shown again after.
  after.cells.Set(2, 2, Cell{'x', 0x17});
  before.cursor.visible = true;
  EXPECT_EQ(RenderChanges(&before, after), "\x1b[?25l\x1b[2;2H\x1b[0;37;44mx\x1b[8;12H\x1b[?25h");
}

// The model terminal shows every cell of shown (byte 0 shows as a blank and
// reads back as one) and its cursor.
void ExpectShows(const ModelTerminal& term, const ShownScreen& shown) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      Cell want = shown.cells.At(row, column);
      if (want.character == 0) want.character = ' ';
      ASSERT_EQ(term.screen().cells.At(row, column), want) << row << "," << column;
    }
  }
  EXPECT_EQ(term.cursor(), shown.cursor);
}

// Whatever the two screens, the bytes turn a terminal showing the first
// into one showing the second.
TEST(AnsiWriterTest, ChangesReplayedOnATerminalGiveTheNewScreen) {
  ShownScreen first;
  ShownScreen second;
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run compares the same two screens.
  // The low bits of such a generator repeat quickly, which is why bits 16 to 30 are used.
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell a{static_cast<uint8_t>(next() & 0xFF), static_cast<uint8_t>(next() & 0xFF)};
      first.cells.Set(row, column, a);
      // About two cells in three keep their value, so the difference mixes gaps with runs of
      // changed cells.
      second.cells.Set(row, column,
                       next() % 3 ? a
                                  : Cell{static_cast<uint8_t>(next() & 0xFF),
                                         static_cast<uint8_t>(next() & 0xFF)});
    }
  }
  first.cursor = {3, 4, true};
  second.cursor = {25, 80, false};
  ModelTerminal term;
  const std::string full = RenderChanges(nullptr, first);
  ASSERT_TRUE(term.Feed(full));
  // An ASSERT inside ExpectShows leaves only that function. The wrapper ends the test as well,
  // since the difference below is meaningful only on a terminal that shows first.
  ASSERT_NO_FATAL_FAILURE(ExpectShows(term, first));
  const std::string diff = RenderChanges(&first, second);
  EXPECT_LT(diff.size(), full.size());
  ASSERT_TRUE(term.Feed(diff));
  ExpectShows(term, second);
}

// The flush compares only the rows written since the last one: for every
// kind of write the rows it marks are the rows it wrote, and the bytes are
// those of a comparison of the whole screen.
TEST(AnsiWriterTest, ChangedRowsGiveTheBytesOfAWholeComparison) {
  struct Case {
    const char* what;
    void (*write)(ScreenBuffer&);
    // Compared exactly with changed_rows(), so a write that marks too many rows fails too.
    RowSet rows;
  };
  // Marks record writes, not differences: setting a cell to its own value still marks row 3.
  // Moving 15 rows up to row 8 marks the destinations 8 to 22 but not row 23, which is only read.
  static const Case kCases[] = {
      {"one cell",
       [](ScreenBuffer& s) {
         s.Set(3, 71, Cell{'7', 0x1F});
       },
       RowBit(3)},
      {"a cell as it was", [](ScreenBuffer& s) { s.Set(3, 71, s.At(3, 71)); }, RowBit(3)},
      {"a run", [](ScreenBuffer& s) { s.SetText(25, 36, "DELETED", 0x1F); }, RowBit(25)},
      {"blanks",
       [](ScreenBuffer& s) {
         s.FillCells(6, 1, 80, Cell{' ', 0x17});
       },
       RowBit(6)},
      {"the grid up one row", [](ScreenBuffer& s) { s.MoveRows(8, 9, 15, 1, 80); },
       (RowBit(23) - 1) & ~(RowBit(8) - 1)},
      {"part of two rows", [](ScreenBuffer& s) { s.MoveRows(12, 11, 2, 11, 70); },
       RowBit(12) | RowBit(13)},
      {"rows of another screen", [](ScreenBuffer& s) { s.CopyRows(ScreenBuffer(), RowBit(1)); },
       RowBit(1)},
      {"the whole screen",
       [](ScreenBuffer& s) {
         s.Fill(Cell{' ', 0x17});
       },
       kAllRows},
  };
  ShownScreen shown;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // Neighbouring rows differ by 7 letters and in attribute, neighbouring columns by one
      // letter, so rows moved by one really change cells.
      shown.cells.Set(row, column,
                      Cell{static_cast<uint8_t>('A' + (row * 7 + column) % 26),
                           static_cast<uint8_t>(row % 2 ? 0x17 : 0x1F)});
    }
  }
  shown.cursor = {24, 1, false};
  for (const Case& c : kCases) {
    ScreenBuffer next = shown.cells;
    // Drops any marks the copy brought along, so that changed_rows() reports c.write alone.
    next.ClearChangedRows();
    c.write(next);
    EXPECT_EQ(next.changed_rows(), c.rows) << c.what;
    const CursorView cursor{9, 1, false};
    EXPECT_EQ(RenderChanges(&shown, next, cursor, next.changed_rows()),
              RenderChanges(&shown, ShownScreen{next, cursor}))
        << c.what;
  }
}

}  // namespace
}  // namespace console
