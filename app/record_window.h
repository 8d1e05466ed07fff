// The record window: the 16 rows of the browse grid as record number,
// record image and index key (window row i is screen row i + 7).
//
// Invariant: the filled rows are 1..k without gaps; rows k+1..16 hold
// record number 0 and empty texts; the rows are in browse order.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace app {

constexpr int kWindowRows = 16;

struct WindowRow {
  double record_number = 0;  // 0 = empty row
  std::string record;        // the image as last read or written
  std::string key;           // the index key; "" without an index
};

// The rows are a ring: a scroll by one row moves where row 1 is kept and
// overwrites the row that left, keeping its texts' storage, so a continuous
// scroll neither copies the other 15 rows nor allocates.
class RecordWindow {
 public:
  // REQUIRES: 1 <= row <= kWindowRows.
  WindowRow& Row(int row) { return rows_[Slot(row)]; }
  const WindowRow& Row(int row) const { return rows_[Slot(row)]; }
  void Clear() {
    for (WindowRow& row : rows_) {
      row.record_number = 0;
      row.record.clear();
      row.key.clear();
    }
  }
  // Rows 2..16 move to 1..15 and row 16 receives the record.
  void PushBottom(double record_number, std::string_view record, std::string_view key) {
    first_ = Slot(2);
    Assign(Row(kWindowRows), record_number, record, key);
  }
  // Rows 1..15 move to 2..16 and row 1 receives the record.
  void PushTop(double record_number, std::string_view record, std::string_view key) {
    first_ = Slot(kWindowRows);
    Assign(Row(1), record_number, record, key);
  }
  // Rows row..15 move to row+1..16 and row receives inserted; returns what
  // row 16 held. REQUIRES: 1 <= row <= kWindowRows.
  WindowRow InsertAt(int row, WindowRow inserted) {
    WindowRow last = std::move(Row(kWindowRows));
    for (int i = kWindowRows; i > row; --i) Row(i) = std::move(Row(i - 1));
    Row(row) = std::move(inserted);
    return last;
  }
  // Rows row+1..16 move to row..15 and row 16 receives last: InsertAt
  // undone. REQUIRES: 1 <= row <= kWindowRows.
  void RemoveAt(int row, WindowRow last) {
    for (int i = row; i < kWindowRows; ++i) Row(i) = std::move(Row(i + 1));
    Row(kWindowRows) = std::move(last);
  }

 private:
  int Slot(int row) const { return (first_ + row - 1) % kWindowRows; }
  static void Assign(WindowRow& row, double record_number, std::string_view record,
                     std::string_view key) {
    row.record_number = record_number;
    row.record = record;
    row.key = key;
  }

  std::array<WindowRow, kWindowRows> rows_{};
  int first_ = 0;  // the slot of row 1
};

}  // namespace app
