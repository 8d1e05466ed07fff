// The record window: the 16 rows of the browse grid as record number,
// record image and index key (window row i is screen row i + 7).
//
// Invariant: the filled rows are 1..k without gaps; rows k+1..16 hold
// record number 0 and empty texts; the rows are in browse order.
#pragma once

#include <array>
#include <string>

namespace app {

constexpr int kWindowRows = 16;

struct WindowRow {
  double record_number = 0;  // 0 = empty row
  std::string record;        // the image as last read or written
  std::string key;           // the index key; "" without an index
};

class RecordWindow {
 public:
  // REQUIRES: 1 <= row <= kWindowRows.
  WindowRow& Row(int row) { return rows_[row - 1]; }
  const WindowRow& Row(int row) const { return rows_[row - 1]; }
  void Clear() { rows_.fill(WindowRow{}); }
  // Rows 2..16 move to 1..15 and row 16 receives added.
  void PushBottom(WindowRow added) {
    for (int i = 0; i + 1 < kWindowRows; ++i) rows_[i] = std::move(rows_[i + 1]);
    rows_[kWindowRows - 1] = std::move(added);
  }
  // Rows 1..15 move to 2..16 and row 1 receives added.
  void PushTop(WindowRow added) {
    for (int i = kWindowRows - 1; i > 0; --i) rows_[i] = std::move(rows_[i - 1]);
    rows_[0] = std::move(added);
  }

 private:
  std::array<WindowRow, kWindowRows> rows_{};
};

}  // namespace app
