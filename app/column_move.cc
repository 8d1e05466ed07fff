// Column arrangement: moving the cursor's column left and right one place
// per key, with its heading blinking, and the default order of the fields.
// Only the display order changes; the record window is not re-read.
#include <algorithm>
#include <utility>

#include "app/browser.h"
#include "console/keys.h"

namespace app {

void Browser::MoveColumn() {
  saved_first_column_ = first_column_;
  saved_current_column_ = current_column_;
  saved_column_order_ = columns_.order;
  status_mode_ = kModeMoving;
  PaintStatusLine();
  for (;;) {
    PaintMovingHeading(true);
    esc_cancels_ = -1;
    WaitKey();
    esc_cancels_ = 0;
    if (ended_) return;
    if (key_text_.size() == 1 && key_code_ == console::kEnter) return;
    if (key_text_.size() == 1 && key_code_ == console::kEsc) {
      PaintMovingHeading(false);
      first_column_ = saved_first_column_;
      current_column_ = saved_current_column_;
      columns_.order = saved_column_order_;
      return;
    }
    if (key_text_.size() == 2 && key_code_ == console::kLeft) {
      MoveColumnLeft();
    } else if (key_text_.size() == 2 && key_code_ == console::kRight) {
      MoveColumnRight();
    } else {
      console_.Beep();
    }
  }
}

void Browser::MoveColumnLeft() {
  const int p = first_column_ + current_column_;
  if (p <= 1) {
    console_.Beep();
    return;
  }
  PaintMovingHeading(false);
  std::swap(columns_.Order(p - 1), columns_.Order(p));
  // From the leftmost visible column the view shifts one column left.
  if (current_column_ > 0) {
    --current_column_;
  } else {
    --first_column_;
  }
  PaintWindow();
  current_column_ = std::min(current_column_, LastVisibleColumn());
}

void Browser::MoveColumnRight() {
  const int p = first_column_ + current_column_;
  if (p >= field_count_) {
    console_.Beep();
    return;
  }
  PaintMovingHeading(false);
  std::swap(columns_.Order(p), columns_.Order(p + 1));
  if (current_column_ + 1 < static_cast<int>(column_starts_.size())) {
    ++current_column_;
  } else {
    ++first_column_;
    current_column_ = LastVisibleColumn();
  }
  // The view shifts right until position p + 1, the moved column, is on
  // screen with the new widths.
  while (p >= first_column_ + CountVisibleColumns() - 1) {
    if (first_column_ >= field_count_) {
      first_column_ = field_count_;
      break;
    }
    ++first_column_;
    if (current_column_ > 0) --current_column_;
  }
  PaintWindow();
  current_column_ = std::min(current_column_, LastVisibleColumn());
}

void Browser::PaintMovingHeading(bool on) {
  if (on) {
    console_.SetColor(16, 7);
    moving_heading_ = columns_.Field(columns_.Order(first_column_ + current_column_)).heading;
    moving_heading_.erase(moving_heading_.find_last_not_of(' ') + 1);
    moving_heading_column_ = static_cast<unsigned char>(column_starts_[current_column_]);
  } else {
    console_.SetColor(15, 1);
  }
  console_.Locate(kHeadingRow, moving_heading_column_, 0);
  console_.Print(moving_heading_, false);
}

void Browser::RestoreDefaultColumns() {
  for (int i = 1; i <= field_count_; ++i) columns_.Order(i) = i;
  first_column_ = 1;
  current_column_ = 0;
}

int Browser::CountVisibleColumns() const {
  int count = 0;
  int total = 0;
  for (int p = first_column_; p <= field_count_ && total < 70; ++p) {
    total += columns_.Field(columns_.Order(p)).width;
    ++count;
  }
  return count;
}

}  // namespace app
