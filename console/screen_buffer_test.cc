// The screen buffer's row runs: moving rows up and down by whole rows and
// by part of their width, filling and writing runs within a row.
#include "console/screen_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// Row r holds the letter 'A' + r - 1 in every column, attribute r.
ScreenBuffer Lettered() {
  ScreenBuffer screen;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      screen.Set(row, column, Cell{static_cast<uint8_t>('A' + row - 1), static_cast<uint8_t>(row)});
    }
  }
  return screen;
}

TEST(ScreenBufferTest, MoveRowsCarriesCharactersAndAttributes) {
  struct Case {
    int to, from, count, left, right;
    // Column `left` (and column 80 when moved with it) of rows 8..23
    // afterwards.
    const char* rows_8_to_23;
  };
  static const Case kCases[] = {
      {8, 9, 15, 1, 80, "IJKLMNOPQRSTUVWW"},   // the grid scrolled up one row
      {9, 8, 15, 1, 80, "HHIJKLMNOPQRSTUV"},   // and down one row
      {8, 11, 13, 1, 80, "KLMNOPQRSTUVWUVW"},  // up three rows
      {8, 9, 15, 5, 10, "IJKLMNOPQRSTUVWW"},   // part of the width, up
      {9, 8, 15, 5, 10, "HHIJKLMNOPQRSTUV"},   // and down
      {8, 9, 0, 1, 80, "HIJKLMNOPQRSTUVW"},    // nothing to move
  };
  for (const Case& c : kCases) {
    ScreenBuffer screen = Lettered();
    screen.MoveRows(c.to, c.from, c.count, c.left, c.right);
    std::string at_left, at_right;
    for (int row = 8; row <= 23; ++row) {
      const Cell cell = screen.At(row, c.left);
      at_left += static_cast<char>(cell.character);
      EXPECT_EQ(cell.attribute, cell.character - 'A' + 1) << row;
      at_right += static_cast<char>(screen.At(row, c.right).character);
      // Outside the columns nothing moves.
      if (c.left > 1) {
        EXPECT_EQ(screen.At(row, c.left - 1).character, 'A' + row - 1);
      }
      if (c.right < kColumns) {
        EXPECT_EQ(screen.At(row, c.right + 1).character, 'A' + row - 1);
      }
    }
    EXPECT_EQ(at_left, c.rows_8_to_23) << c.to << " " << c.from << " " << c.left;
    EXPECT_EQ(at_right, c.rows_8_to_23) << c.to << " " << c.from << " " << c.right;
    // Rows outside both ranges stay.
    EXPECT_EQ(screen.At(7, c.left).character, 'G');
    EXPECT_EQ(screen.At(24, c.left).character, 'X');
  }
}

TEST(ScreenBufferTest, RunsStayInsideTheirRowAndColumns) {
  ScreenBuffer screen = Lettered();
  screen.SetText(25, 78, "xyz", 0x1F);
  EXPECT_EQ(screen.RowText(25).substr(76), "Yxyz");
  EXPECT_EQ(screen.At(25, 80), (Cell{'z', 0x1F}));
  EXPECT_EQ(screen.RowText(24), std::string(kColumns, 'X'));
  screen.FillCells(3, 2, 4, Cell{' ', 0x17});
  EXPECT_EQ(screen.RowText(3).substr(0, 5), "C   C");
  EXPECT_EQ(screen.At(3, 4).attribute, 0x17);
  EXPECT_EQ(screen.At(3, 5).attribute, 3);
  EXPECT_EQ(screen.RowText(2), std::string(kColumns, 'B'));
  EXPECT_EQ(screen.RowText(4), std::string(kColumns, 'D'));
}

}  // namespace
}  // namespace console
