// The 80 x 25 text screen as cells of (CP437 byte, attribute). The attribute
// is the DOS colour byte: foreground in bits 0-3, background in bits 4-6,
// blink in bit 7. Rows and columns are 1-based at the interface.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// A set of rows: bit row - 1 for each row in it.
using RowSet = uint32_t;
constexpr RowSet kAllRows = (RowSet{1} << kRows) - 1;
constexpr RowSet RowBit(int row) { return RowSet{1} << (row - 1); }

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

class ScreenBuffer {
 public:
  ScreenBuffer();

  // REQUIRES: 1 <= row <= kRows, 1 <= column <= kColumns. Inline, since
  // scrolling the grid copies thousands of cells a step.
  const Cell& At(int row, int column) const { return cells_[IndexOf(row, column)]; }
  void Set(int row, int column, Cell cell) {
    cells_[IndexOf(row, column)] = cell;
    changed_rows_ |= RowBit(row);
  }
  void Fill(Cell cell);
  // Runs of cells within one row, for printing and scrolling a line at a
  // time. REQUIRES: the rows valid, 1 <= left <= right <= kColumns, and
  // the text ending at column kColumns or before.
  void SetText(int row, int column, std::string_view text, uint8_t attribute);
  void FillCells(int row, int left, int right, Cell cell);
  // Columns left..right of the count rows from row `from` on moved to the
  // same columns of the rows from `to` on; the two ranges may overlap.
  void MoveRows(int to, int from, int count, int left, int right);
  // The rows of rows set to those of from.
  void CopyRows(const ScreenBuffer& from, RowSet rows);

  // The rows written since the last ClearChangedRows (every row at first):
  // each write above adds the rows it writes, whether or not a cell's value
  // changes, so a row outside the set holds what it held at the clear.
  RowSet changed_rows() const { return changed_rows_; }
  void ClearChangedRows() { changed_rows_ = 0; }

  // The row's 80 characters as CP437 bytes.
  std::string RowText(int row) const;
  // The whole screen as 25 lines of UTF-8 text joined by "\n", for tests.
  std::string Text() const;

 private:
  static int IndexOf(int row, int column) {
    assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
    return (row - 1) * kColumns + (column - 1);
  }

  std::array<Cell, kRows * kColumns> cells_;
  RowSet changed_rows_ = kAllRows;
};

}  // namespace console
