/*
 * Pins down how Console writes into its 80 x 25 buffer and where it leaves the cursor, using
 * MemoryConsole as the concrete class to run it on. Each test, or each row of a table, builds its
 * own console, so no colour, cursor position or pending wrap carries over. Results are read back
 * through RowText and AttributeAt or straight from screen(). Rows and columns count from 1 there,
 * while the substr offsets applied to RowText count from 0.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/memory_console.h"

namespace console {
namespace {

TEST(ConsoleTest, StartsBlankInSevenOnZeroWithTheCursorAtTopLeft) {
  MemoryConsole con;
  EXPECT_EQ(con.RowText(1), std::string(80, ' '));
  EXPECT_EQ(con.AttributeAt(25, 80), 0x07);
  EXPECT_EQ(con.cursor_row(), 1);
  EXPECT_EQ(con.cursor_column(), 1);
}

TEST(ConsoleTest, SetColorBuildsTheDosAttribute) {
  struct Case {
    int foreground, background;
    uint8_t attribute;
  };
  // Bit 4 of the foreground moves to bit 7 as blink: 31 on 1 gives 0x80 | 0x10 | 0x0F = 0x9F, and
  // 23 on 7 gives 0x80 | 0x70 | 0x07 = 0xF7.
  static const Case kCases[] = {
      {7, 1, 0x17},  {15, 1, 0x1F}, {0, 7, 0x70},  {14, 4, 0x4E},
      {16, 0, 0x80}, {31, 1, 0x9F}, {23, 7, 0xF7},
  };
  for (const Case& c : kCases) {
    MemoryConsole con;
    con.SetColor(c.foreground, c.background);
    EXPECT_EQ(con.current_attribute(), c.attribute) << c.foreground << " on " << c.background;
  }
}

TEST(ConsoleTest, ClearScreenUsesTheCurrentColoursAndHomesTheCursor) {
  MemoryConsole con;
  con.Locate(10, 10);
  con.Print("text", false);
  // The text above was printed in 0x07, so finding 0x17 everywhere shows that clearing uses the
  // colour set at that moment.
  con.SetColor(7, 1);
  con.ClearScreen();
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(con.RowText(row), std::string(80, ' '));
    EXPECT_EQ(con.AttributeAt(row, 1), 0x17);
    EXPECT_EQ(con.AttributeAt(row, 80), 0x17);
  }
  EXPECT_EQ(con.cursor_row(), 1);
  EXPECT_EQ(con.cursor_column(), 1);
}

TEST(ConsoleTest, PrintWritesInTheCurrentColoursAndMovesTheCursor) {
  MemoryConsole con;
  con.SetColor(15, 1);
  con.Locate(3, 5);
  con.Print("AB", false);
  con.SetColor(7, 1);
  con.Print("C", false);
  // Offset 3 is column 4, so the five characters include the untouched blank on either side of
  // ABC.
  EXPECT_EQ(con.RowText(3).substr(3, 5), " ABC ");
  EXPECT_EQ(con.AttributeAt(3, 5), 0x1F);
  EXPECT_EQ(con.AttributeAt(3, 6), 0x1F);
  EXPECT_EQ(con.AttributeAt(3, 7), 0x17);
  // The cursor stands here, but nothing was printed, so the cell keeps its starting attribute.
  EXPECT_EQ(con.AttributeAt(3, 8), 0x07);
  EXPECT_EQ(con.cursor_row(), 3);
  EXPECT_EQ(con.cursor_column(), 8);
}

TEST(ConsoleTest, PrintLineEndRows) {
  struct Case {
    int start_column;
    int length;
    bool line_end;
    int row, column;  // the cursor afterwards, printed from row 5
  };
  // 80 characters from column 1 end at 6,1 with or without a line end, because filling column 80
  // has already moved the cursor down. With 81, one character stands on row 6: the cursor is at
  // 6,2, and a line end takes it to 7,1. Empty text has no wrap behind it, so its line end is an
  // ordinary step to 6,1.
  static const Case kCases[] = {
      {1, 3, true, 6, 1},   {1, 79, true, 6, 1},  {1, 80, true, 6, 1},  {1, 80, false, 6, 1},
      {1, 81, true, 7, 1},  {1, 81, false, 6, 2}, {41, 40, true, 6, 1}, {41, 41, false, 6, 2},
      {1, 160, true, 7, 1}, {1, 0, true, 6, 1},   {1, 0, false, 5, 1},
  };
  for (const Case& c : kCases) {
    MemoryConsole con;
    con.Locate(5, c.start_column);
    con.Print(std::string(c.length, 'x'), c.line_end);
    EXPECT_EQ(con.cursor_row(), c.row) << c.start_column << "+" << c.length << " " << c.line_end;
    EXPECT_EQ(con.cursor_column(), c.column)
        << c.start_column << "+" << c.length << " " << c.line_end;
  }
}

TEST(ConsoleTest, EightyCharactersThenALineEndInALaterPrintAdvanceOneRow) {
  MemoryConsole con;
  con.Locate(5, 1);
  con.Print(std::string(40, 'a'), false);
  con.Print(std::string(40, 'b'), false);
  // The wrap noted by the previous Print must survive until here. Empty text skips the writing
  // loop and leaves wrapped_ set, so this line end only clears it; otherwise "next" would land on
  // row 7.
  con.Print("", true);
  con.Print("next", false);
  EXPECT_EQ(con.RowText(6).substr(0, 5), "next ");
}

TEST(ConsoleTest, PrintWrapsOntoTheNextRow) {
  MemoryConsole con;
  con.Locate(7, 78);
  // From column 78 the room is 80 - 78 + 1 = 3, so ABC is one run and DE a second one on row 8.
  con.Print("ABCDE", false);
  EXPECT_EQ(con.RowText(7).substr(77), "ABC");
  EXPECT_EQ(con.RowText(8).substr(0, 3), "DE ");
}

TEST(ConsoleTest, PrintOnTheLastRowNeverScrollsTheScreen) {
  MemoryConsole con;
  con.Locate(1, 1);
  con.Print("top", false);
  con.Locate(25, 1);
  // Filling column 80 of the last row returns the cursor to 25,1 and sets wrapped_. The line end
  // that follows only clears the flag, and row 1 must still hold its text.
  con.Print(std::string(80, 'e'), false);
  con.Print("", true);
  EXPECT_EQ(con.RowText(1).substr(0, 3), "top");
  EXPECT_EQ(con.RowText(25), std::string(80, 'e'));
  EXPECT_EQ(con.cursor_row(), 25);
  EXPECT_EQ(con.cursor_column(), 1);
}

TEST(ConsoleTest, LocateCursorFlag) {
  MemoryConsole con;
  EXPECT_TRUE(con.cursor_visible());
  con.Locate(2, 3, 0);
  EXPECT_FALSE(con.cursor_visible());
  con.Locate(4, 5);
  EXPECT_FALSE(con.cursor_visible()) << "without the flag the cursor stays hidden";
  EXPECT_EQ(con.cursor_row(), 4);
  EXPECT_EQ(con.cursor_column(), 5);
  con.Locate(4, 5, 1);
  EXPECT_TRUE(con.cursor_visible());
  con.Locate(6, 7);
  EXPECT_TRUE(con.cursor_visible());
}

TEST(ConsoleTest, LocateOutsideTheScreenIsClamped) {
  MemoryConsole con;
  con.Locate(30, 90);
  EXPECT_EQ(con.cursor_row(), 25);
  EXPECT_EQ(con.cursor_column(), 80);
  // At 25,80 there is room for one character. The a goes there, the wrap stays on row 25, and the
  // b lands at 25,1.
  con.Print("ab", false);  // must stay inside the buffer
  EXPECT_EQ(con.RowText(25).back(), 'a');
  con.Locate(0, -4);
  EXPECT_EQ(con.cursor_row(), 1);
  EXPECT_EQ(con.cursor_column(), 1);
}

TEST(ConsoleTest, PrintAtNeitherMovesNorShowsTheCursorAndWraps) {
  MemoryConsole con;
  con.Locate(10, 20, 0);
  con.SetColor(2, 0);
  // The column comes before the row here, the reverse of Locate. Columns 76 to 80 take "12:34",
  // and ":56" goes on in columns 1 to 3 of row 4.
  con.PrintAt(76, 3, 0x1F, "12:34:56");
  EXPECT_EQ(con.RowText(3).substr(75), "12:34");
  EXPECT_EQ(con.RowText(4).substr(0, 4), ":56 ");
  EXPECT_EQ(con.AttributeAt(3, 76), 0x1F);
  EXPECT_EQ(con.AttributeAt(4, 3), 0x1F);
  EXPECT_EQ(con.AttributeAt(4, 4), 0x07);
  EXPECT_EQ(con.cursor_row(), 10);
  EXPECT_EQ(con.cursor_column(), 20);
  EXPECT_FALSE(con.cursor_visible());
  // Still the value from SetColor(2, 0): the attribute handed to PrintAt applies to its own text
  // only.
  EXPECT_EQ(con.current_attribute(), 0x02);
}

TEST(ConsoleTest, PrintAtStopsAtTheEndOfTheScreen) {
  MemoryConsole con;
  // The a and b take columns 79 and 80. The c would need row 26, so the loop ends there and
  // nothing comes round to row 1.
  con.PrintAt(79, 25, 0x17, "abcd");
  EXPECT_EQ(con.RowText(25).substr(78), "ab");
  EXPECT_EQ(con.RowText(1).substr(0, 2), "  ");
  // Row 26 is caught by the check inside the loop, column 0 by the one before it; neither is
  // clamped as Locate would do.
  con.PrintAt(1, 26, 0x17, "x");
  con.PrintAt(0, 1, 0x17, "x");
  EXPECT_EQ(con.RowText(1).substr(0, 2), "  ");
}

// Fills rows 1..25 with a letter per row (row 1 'A') in attribute 0x07.
void FillRows(MemoryConsole& con) {
  for (int row = 1; row <= kRows; ++row) {
    con.Locate(row, 1);
    // Each row is placed by its own Locate, so the wrap after 80 characters does not matter. Row
    // 25 gets 'Y'.
    con.Print(std::string(80, static_cast<char>('A' + row - 1)), false);
  }
}

TEST(ConsoleTest, ScrollRectMovesTheRectangleAndBlanksWhatItUncovers) {
  struct Case {
    int lines;
    ScrollDirection direction;
    const char* rows_8_to_12;  // column 5 of rows 8..12 afterwards; '.' = blank 0x17
  };
  static const Case kCases[] = {
      {1, ScrollDirection::kUp, "IJKL."},   {2, ScrollDirection::kUp, "JKL.."},
      {1, ScrollDirection::kDown, ".HIJK"}, {3, ScrollDirection::kDown, "...HI"},
      {0, ScrollDirection::kUp, "....."},   {0, ScrollDirection::kDown, "....."},
      {5, ScrollDirection::kUp, "....."},   {9, ScrollDirection::kDown, "....."},
  };
  for (const Case& c : kCases) {
    MemoryConsole con;
    FillRows(con);
    con.ScrollRect(8, 5, 12, 10, c.lines, c.direction);
    for (int i = 0; i < 5; ++i) {
      const int row = 8 + i;
      const char want = c.rows_8_to_12[i];
      const Cell cell = con.screen().At(row, 5);
      if (want == '.') {
        // The inner parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(cell, (Cell{' ', 0x17})) << "row " << row << " lines " << c.lines;
      } else {
        EXPECT_EQ(cell, (Cell{static_cast<uint8_t>(want), 0x07}))
            << "row " << row << " lines " << c.lines;
      }
      // Outside the rectangle nothing changes.
      EXPECT_EQ(con.screen().At(row, 4).character, 'A' + row - 1);
      EXPECT_EQ(con.screen().At(row, 11).character, 'A' + row - 1);
    }
    EXPECT_EQ(con.screen().At(7, 5).character, 'G');
    EXPECT_EQ(con.screen().At(13, 5).character, 'M');
  }
}

TEST(ConsoleTest, ScrollRectOneRowClearsTheStatusLineWithoutMovingTheCursor) {
  MemoryConsole con;
  FillRows(con);
  con.Locate(3, 4);
  // One line in a rectangle one row high keeps no rows, so row 25 is only blanked.
  con.ScrollRect(25, 1, 25, 80, 1, ScrollDirection::kUp);
  EXPECT_EQ(con.RowText(25), std::string(80, ' '));
  EXPECT_EQ(con.AttributeAt(25, 80), 0x17);
  EXPECT_EQ(con.RowText(24), std::string(80, 'X'));
  EXPECT_EQ(con.cursor_row(), 3);
  EXPECT_EQ(con.cursor_column(), 4);
}

TEST(ConsoleTest, ScrollRectIsClippedToTheScreen) {
  MemoryConsole con;
  FillRows(con);
  // Clipping to rows 20 to 25 and columns 70 to 80 comes before the scroll, so the uncovered row
  // is 25. Row 20 takes the U of row 21, and column 69 stays as it was.
  con.ScrollRect(20, 70, 40, 120, 1, ScrollDirection::kUp);
  EXPECT_EQ(con.screen().At(20, 70).character, 'U');
  EXPECT_EQ(con.screen().At(25, 80), (Cell{' ', 0x17}));
  EXPECT_EQ(con.screen().At(25, 69).character, 'Y');
  // The crossed bounds must be rejected before a line count of 0 is taken to mean the whole
  // rectangle.
  con.ScrollRect(10, 10, 5, 5, 0, ScrollDirection::kUp);  // empty: nothing changes
  EXPECT_EQ(con.RowText(7), std::string(80, 'G'));
}

}  // namespace
}  // namespace console
