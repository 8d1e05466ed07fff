#include "console/console.h"

#include <algorithm>
#include <string_view>

namespace console {
namespace {

// Blanks uncovered by ScrollRect: colour 7 on 1.
constexpr uint8_t kScrollBlank = 0x17;

}  // namespace

void Console::ClearScreen() {
  screen_.Fill(Cell{' ', attribute_});
  cursor_row_ = 1;
  cursor_column_ = 1;
  wrapped_ = false;
}

void Console::SetColor(int foreground, int background) {
  const int blink = (foreground & 16) ? 0x80 : 0;
  attribute_ = static_cast<uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

void Console::Locate(int row, int column) {
  cursor_row_ = std::clamp(row, 1, kRows);
  cursor_column_ = std::clamp(column, 1, kColumns);
  wrapped_ = false;
}

void Console::Locate(int row, int column, int cursor_flag) {
  Locate(row, column);
  cursor_visible_ = cursor_flag != 0;
}

void Console::Print(const std::string& text, bool line_end) {
  std::string_view rest = text;
  while (!rest.empty()) {
    // What fits on the cursor's row is written as one run.
    const size_t room = static_cast<size_t>(kColumns - cursor_column_ + 1);
    const std::string_view run = rest.substr(0, room);
    screen_.SetText(cursor_row_, cursor_column_, run, attribute_);
    rest.remove_prefix(run.size());
    cursor_column_ += static_cast<int>(run.size());
    wrapped_ = false;
    if (cursor_column_ > kColumns) {
      NextRow();
      wrapped_ = true;
    }
  }
  // A text that filled the row to column 80 has already moved the cursor
  // to the next row; the line end must not move it a second time.
  if (line_end) {
    if (!wrapped_) NextRow();
    wrapped_ = false;
  }
}

void Console::NextRow() {
  cursor_column_ = 1;
  // The screen is a fixed form: printing never scrolls it, so the cursor
  // stays on the last row.
  cursor_row_ = std::min(cursor_row_ + 1, kRows);
}

void Console::PrintAt(int column, int row, uint8_t attribute, const std::string& text) {
  if (row < 1 || column < 1 || column > kColumns) return;
  for (char c : text) {
    if (row > kRows) return;
    screen_.Set(row, column, Cell{static_cast<uint8_t>(c), attribute});
    if (++column > kColumns) {
      column = 1;
      ++row;
    }
  }
}

void Console::ScrollRect(int top, int left, int bottom, int right, int lines,
                         ScrollDirection direction) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kColumns);
  if (top > bottom || left > right || lines < 0) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  const int kept = height - lines;
  if (direction == ScrollDirection::kUp) {
    screen_.MoveRows(top, top + lines, kept, left, right);
  } else {
    screen_.MoveRows(top + lines, top, kept, left, right);
  }
  for (int i = 0; i < lines; ++i) {
    const int row = direction == ScrollDirection::kUp ? bottom - i : top + i;
    screen_.FillCells(row, left, right, Cell{' ', kScrollBlank});
  }
}

}  // namespace console
