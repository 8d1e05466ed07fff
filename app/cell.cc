// The cursor cell: taking its field out of the record image and putting
// it back, highlighted while the cursor is on it.
#include "app/browser.h"
#include "console/keys.h"

namespace app {

namespace {

// Tab, Ctrl+Enter, and the scan codes of Shift+Tab, F1 to F6, F10, Up,
// PgUp, Down, PgDn, Ctrl+Left, Ctrl+Right, Ctrl+PgDn and Ctrl+PgUp; then
// Ctrl+T and Ctrl+F, which tune the receiver; and F7 (find), F9 (on the air
// now) and Ctrl+N (add a record).
const char kCellTerminators[] = {9,  10, 15, 59, 60, 61,  62,  63,  64,
                                 68, 72, 73, 80, 81, 115, 116, 118, static_cast<char>(132),
                                 20, 6,  65, 67, 14};

}  // namespace

void Browser::EnterCell() {
  if (current_record_.empty() || current_column_ >= static_cast<int>(column_starts_.size())) {
    return;
  }
  console_.SetColor(0, 7);
  field_number_ = static_cast<int16_t>(columns_.Order(first_column_ + current_column_));
  const Column& column = columns_.Field(field_number_);
  field_type_ = column.type;
  field_length_ = column.length;
  field_decimals_ = column.decimals;
  upper_case_input_ = field_type_ == "L" ? -1 : 0;
  field_screen_column_ = static_cast<unsigned char>(column_starts_[current_column_]);
  // A field that would run past column 80 is edited in a window ending there.
  field_width_ =
      field_length_ + field_screen_column_ - 1 > 80 ? 81 - field_screen_column_ : field_length_;
  std::string no_name;
  tables_.GetField(data_handle_, status_code_, field_number_, no_name, field_value_,
                   current_record_);
  if (status_code_ != 0) {
    ShowError(status_code_);
    quit_request_ = -1;
    return;
  }
  edit_terminators_.assign(kCellTerminators, sizeof kCellTerminators);
  console_.Locate(cursor_screen_row_, field_screen_column_);
  console_.Print(field_value_.substr(0, static_cast<size_t>(field_width_)), false);
}

void Browser::LeaveCell() {
  if (current_record_.empty() || field_number_ == 0) return;
  console_.SetColor(15, 1);
  std::string no_name;
  tables_.PutField(data_handle_, status_code_, field_number_, no_name, field_value_,
                   current_record_);
  if (status_code_ != 0) {
    ShowError(status_code_);
    quit_request_ = -1;
    return;
  }
  console_.Locate(cursor_screen_row_, field_screen_column_);
  console_.Print(field_value_.substr(0, static_cast<size_t>(field_width_)), false);
}

}  // namespace app
