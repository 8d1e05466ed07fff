// Ctrl+N: the new row, its append when the cursor leaves it, and the
// window placed in index order around the new record.
#include "app/add_record.h"

#include <utility>

#include "app/browser.h"

namespace app {

void Browser::OpenNewRow() {
  if (database_.read_only()) {
    ShowOutcome({0, "", "This pair is read-only: " + database_.read_only_reason()});
    return;
  }
  int16_t file_type = 0, memo = 0, field_count = 0, record_length = 0;
  double count = 0;
  std::string date;
  tables_.GetFileInfo(data_handle_, status_code_, file_type, memo, count, field_count,
                      record_length, date);
  if (status_code_ != 0) {
    ShowError(status_code_);
    return;
  }
  new_row_.blank.assign(static_cast<size_t>(record_length), ' ');
  new_row_.pushed_out = window_.InsertAt(current_row_, {0, new_row_.blank, ""});
  new_row_.open = true;
  new_row_.dropped = false;
  first_column_ = 1;
  PaintWindow();
  current_column_ = 0;
}

void Browser::LeaveNewRow() {
  key_rejected_ = 0;
  if (current_record_ == new_row_.blank) {
    // Nothing typed: the row goes, and the row it pushed out comes back.
    window_.RemoveAt(current_row_, std::move(new_row_.pushed_out));
    new_row_ = NewRow{};
    new_row_.dropped = true;
    PaintWindow();
    current_record_ = window_.Row(current_row_).record;
    return;
  }
  double record = 0;
  // Refused, the row stays open with what was typed, for the user to correct.
  if (!ApplyCurrentRecord(record)) return;
  new_row_.open = false;
  record_count_ += 1;
  PaintHeaderValues();
  std::string key;
  if (index_handle_ > 0 && !compiled_key_.empty()) {
    table::StatusCode status = 0;
    expressions_.EvaluateExpression(status, compiled_key_, record, current_record_, key);
  }
  window_.Row(current_row_) = {record, current_record_, key};
  AdjustSelectionCount(record, "", current_record_);
  PlaceAppendedRecord(record, key);
}

void Browser::PlaceAppendedRecord(double record, const std::string& key) {
  const std::string image = current_record_;
  const int row = current_row_;
  // From the window's first row of another record, the new row's place
  // left out; the top of the index when there is none.
  const WindowRow top = window_.Row(row == 1 ? 2 : 1);
  RefillFrom(top.key, top.record_number);
  if (ended_) return;
  bool shown = false;
  for (int i = 1; i <= kWindowRows && !shown; ++i) {
    if (window_.Row(i).record_number == record) {
      current_row_ = i;
      shown = true;
    }
  }
  // Outside the rows from there: the new record becomes the top row, when
  // the selection in force holds it.
  if (!shown && ImageSelected(record, image)) {
    RefillFrom(key, record);
    if (ended_) return;
    shown = true;
  }
  if (!shown) {
    current_row_ = row;
    while (current_row_ > 1 && window_.Row(current_row_).record_number == 0) --current_row_;
  }
  // The window is in index order again: no refill is owed, and the row the
  // leaving key moves from is the new record's.
  start_key_.clear();
  start_record_ = 0;
  current_record_ = window_.Row(current_row_).record;
  cursor_screen_row_ = current_row_ + kFirstGridRow - 1;
}

void Browser::KeepNewRowOrLeaveRecord() {
  if (!new_row_.open) {
    LeaveRecord();
    return;
  }
  // The new row stays open; the window keeps what is typed for the repaint.
  window_.Row(current_row_).record = current_record_;
}

}  // namespace app
