#include "console/screen_buffer.h"

#include <cstring>

#include "console/cp437.h"

namespace console {
ScreenBuffer::ScreenBuffer() { Fill(Cell{}); }

void ScreenBuffer::Fill(Cell cell) {
  cells_.fill(cell);
  changed_rows_ = kAllRows;
}

void ScreenBuffer::SetText(int row, int column, std::string_view text, uint8_t attribute) {
  assert(column - 1 + static_cast<int>(text.size()) <= kColumns);
  Cell* cell = &cells_[IndexOf(row, column)];
  for (const char c : text) *cell++ = Cell{static_cast<uint8_t>(c), attribute};
  changed_rows_ |= RowBit(row);
}

void ScreenBuffer::FillCells(int row, int left, int right, Cell cell) {
  assert(left <= right);
  Cell* first = &cells_[IndexOf(row, left)];
  Cell* const end = &cells_[IndexOf(row, right)] + 1;
  // Built member by member, as in SetText, the cells are stored many at a
  // time; std::fill stores them one by one.
  while (first != end) *first++ = Cell{cell.character, cell.attribute};
  changed_rows_ |= RowBit(row);
}

void ScreenBuffer::MoveRows(int to, int from, int count, int left, int right) {
  assert(left <= right && count >= 0);
  if (count == 0) return;
  assert(to + count - 1 <= kRows && from + count - 1 <= kRows);
  for (int i = 0; i < count; ++i) changed_rows_ |= RowBit(to + i);
  if (left == 1 && right == kColumns) {
    // Whole rows lie back to back: one move (the grid scroll takes this).
    std::memmove(&cells_[IndexOf(to, 1)], &cells_[IndexOf(from, 1)],
                 sizeof(Cell) * kColumns * static_cast<size_t>(count));
    return;
  }
  // Upwards top-down, downwards bottom-up, so that no row is overwritten
  // before it has been moved.
  const size_t width = sizeof(Cell) * static_cast<size_t>(right - left + 1);
  for (int i = 0; i < count; ++i) {
    const int k = to < from ? i : count - 1 - i;
    std::memcpy(&cells_[IndexOf(to + k, left)], &cells_[IndexOf(from + k, left)], width);
  }
}

void ScreenBuffer::CopyRows(const ScreenBuffer& from, RowSet rows) {
  for (int row = 1; row <= kRows; ++row) {
    if ((rows & RowBit(row)) == 0) continue;
    std::memcpy(&cells_[IndexOf(row, 1)], &from.cells_[IndexOf(row, 1)], sizeof(Cell) * kColumns);
  }
  changed_rows_ |= rows & kAllRows;
}

std::string ScreenBuffer::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column) {
    text[column - 1] = static_cast<char>(At(row, column).character);
  }
  return text;
}

std::string ScreenBuffer::Text() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (row > 1) text += '\n';
    text += Cp437TextToUtf8(RowText(row));
  }
  return text;
}

}  // namespace console
