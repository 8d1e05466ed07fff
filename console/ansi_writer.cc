#include "console/ansi_writer.h"

#include "console/cp437.h"

namespace console {
namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kClear = "\x1b[0m\x1b[2J";

void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

int AnsiColor(int dos_color) {
  return (dos_color & 2) | ((dos_color & 1) << 2) | ((dos_color & 4) >> 2);
}

std::string SgrFor(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  if (attribute & 0x80) sgr += "5;";
  sgr += std::to_string((foreground >= 8 ? 90 : 30) + AnsiColor(foreground & 7));
  sgr += ';';
  sgr += std::to_string(40 + AnsiColor(background));
  sgr += 'm';
  return sgr;
}

std::string RenderChanges(const ShownScreen* shown, const ShownScreen& next) {
  return RenderChanges(shown, next.cells, next.cursor, kAllRows);
}

std::string RenderChanges(const ShownScreen* shown, const ScreenBuffer& next_cells,
                          const CursorView& next_cursor, RowSet rows) {
  if (!shown) rows = kAllRows;
  std::string cells;
  // Where the terminal's cursor stands after the bytes so far; 0 when that
  // is not known (at the start, or after a write into column 80).
  int out_row = 0;
  int out_column = 0;
  // The attribute the terminal draws in; -1 when not known.
  int out_attribute = -1;
  for (int row = 1; row <= kRows; ++row) {
    if ((rows & RowBit(row)) == 0) continue;
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = next_cells.At(row, column);
      if (shown && shown->cells.At(row, column) == cell) continue;
      if (row != out_row || column != out_column) MoveTo(cells, row, column);
      if (cell.attribute != out_attribute) {
        cells += SgrFor(cell.attribute);
        out_attribute = cell.attribute;
      }
      cells += Cp437ToUtf8(cell.character);
      out_row = row;
      out_column = column < kColumns ? column + 1 : 0;
    }
  }

  std::string out;
  // Whether the terminal shows its cursor: 1 yes, 0 no, -1 not known.
  int visible = shown ? shown->cursor.visible : -1;
  if (!shown) out += kClear;
  if (!cells.empty()) {
    // The cursor is hidden while the cells are drawn, so it does not
    // flicker across the screen.
    if (visible != 0) out += kHideCursor;
    visible = 0;
    out += cells;
  }
  if (!cells.empty() || !shown || shown->cursor.row != next_cursor.row ||
      shown->cursor.column != next_cursor.column) {
    MoveTo(out, next_cursor.row, next_cursor.column);
  }
  if (next_cursor.visible && visible != 1) out += kShowCursor;
  if (!next_cursor.visible && visible != 0) out += kHideCursor;
  return out;
}

}  // namespace console
