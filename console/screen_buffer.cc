#include "console/screen_buffer.h"

#include "console/cp437.h"

namespace console {
ScreenBuffer::ScreenBuffer() { Fill(Cell{}); }

void ScreenBuffer::Fill(Cell cell) { cells_.fill(cell); }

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
