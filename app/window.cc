// The record window: moving through the data file one record at a time at
// the top or bottom of the grid, the cursor row and the column shifts.
#include <algorithm>

#include "app/browser.h"
#include "console/keys.h"
#include "db/text_util.h"

namespace app {

namespace {

// The continuous scrolls send the screen to the terminal at most this often.
constexpr int64_t kScrollFlushMillis = 16;
constexpr int kFlushCheckSteps = 32;

}  // namespace

bool Browser::RecordSelected() { return ImageSelected(record_number_, current_record_); }

bool Browser::ImageSelected(double record, std::string_view image) {
  if (on_air_.active()) return OnAirSelected(on_air_, image);
  if (selection_code_.empty()) return true;
  table::StatusCode status = 0;
  std::string result;
  expressions_.EvaluateExpression(status, selection_code_, record, image, result);
  return status == 0 && db::IsTrue(result);
}

void Browser::PositionIndex(const std::string& key, double record) {
  index_key_ = key;
  tables_.SeekKey(index_handle_, status_code_, index_key_, record_number_, table::SeekEqual);
  const bool key_found = status_code_ == 0;
  if (key_found) {
    if (record < 1) return;
    while (status_code_ == 0 && index_key_ == key) {
      if (record_number_ == record) return;
      tables_.SeekKey(index_handle_, status_code_, index_key_, record_number_, table::SeekNext);
    }
  }
  index_key_ = key;
  if (key_found) {
    // The record is no longer among the entries of its key (its entry
    // moved): start at the first entry of that key rather than at the top
    // of the index, so the window stays where it was.
    tables_.SeekKey(index_handle_, status_code_, index_key_, record_number_, table::SeekEqual);
  } else if (status_code_ == table::kKeyNotFound) {
    tables_.SeekKey(index_handle_, status_code_, index_key_, record_number_, table::SeekAfter);
  } else {
    tables_.SeekKey(index_handle_, status_code_, index_key_, record_number_, table::SeekFirst);
  }
}

void Browser::EnterRecord() {
  new_row_.dropped = false;
  PaintCursorRow(true);
}

void Browser::LeaveRecord() { PaintCursorRow(false); }

void Browser::PaintCursorRow(bool entering) {
  if (window_.Row(current_row_).record.empty()) return;
  // The deletion mark's place lies inside the error line: while an error is
  // shown its message stays whole (the next key repaints row 25 anyway).
  const bool mark_place_free = error_shown_ == 0;
  if (mark_place_free) {
    console_.ScrollRect(kStatusRow, 36, kStatusRow, 43, 0, console::ScrollDirection::kUp);
  }
  start_key_.clear();
  start_record_ = 0;
  int color = 7;
  if (entering) {
    current_record_ = window_.Row(current_row_).record;
    cursor_screen_row_ = current_row_ + kFirstGridRow - 1;
    if (current_record_[0] == '*' && mark_place_free) {
      console_.SetColor(31, 1);
      console_.Locate(kStatusRow, 36, 0);
      console_.Print("DELETED", false);
    }
    color = 15;
  } else {
    WriteBackRecord();
  }
  FormatRow(current_record_);
  console_.SetColor(color, 1);
  console_.Locate(cursor_screen_row_, 1, 0);
  PrintLine(false);
}

void Browser::AddRowAtBottom() {
  window_.PushBottom(record_number_, current_record_, RowKey());
  NoteScrolledRow(true);
}

void Browser::AddRowAtTop() {
  window_.PushTop(record_number_, current_record_, RowKey());
  NoteScrolledRow(false);
}

void Browser::NoteScrolledRow(bool at_bottom) {
  if (unpainted_rows_ > 0 && unpainted_at_bottom_ != at_bottom) PaintScrolledRows();
  unpainted_at_bottom_ = at_bottom;
  unpainted_rows_ = std::min(unpainted_rows_ + 1, kWindowRows);
}

// Scrolling the grid by n rows at once and printing the n new rows, in the
// order in which they came, leaves the screen as n scrolls of one row that
// each print their row: the rows that would be printed and scrolled out
// again are the only ones never formatted. A row of the record length, as
// every record read is, is painted from the field places without a call
// that could fail, so leaving those rows unformatted loses no message.
void Browser::PaintScrolledRows() {
  const int n = unpainted_rows_;
  if (n == 0) return;
  unpainted_rows_ = 0;
  const bool at_bottom = unpainted_at_bottom_;
  console_.ScrollRect(kFirstGridRow, 1, kLastGridRow, 80, n,
                      at_bottom ? console::ScrollDirection::kUp : console::ScrollDirection::kDown);
  console_.SetColor(7, 1);
  for (int i = 0; i < n; ++i) {
    const int row = at_bottom ? kWindowRows - n + 1 + i : n - i;
    FormatRow(window_.Row(row).record);
    console_.Locate(kFirstGridRow + row - 1, 1, 0);
    PrintLine(false);
  }
}

std::string_view Browser::RowKey() const {
  return index_handle_ > 0 ? std::string_view(index_key_) : std::string_view();
}

bool Browser::ScrollStart(bool down) {
  const WindowRow& edge = window_.Row(down ? kWindowRows : 1);
  if (index_handle_ > 0) {
    if (edge.key.empty()) {
      console_.Beep();
      return false;
    }
    PositionIndex(edge.key, edge.record_number);
    if (status_code_ != 0) {
      ShowError(status_code_);
      return false;
    }
  } else {
    const bool at_end = down ? edge.record_number == 0 || edge.record_number + 1 > record_count_
                             : edge.record_number - 1 < 1;
    if (at_end) {
      console_.Beep();
      return false;
    }
    record_number_ = edge.record_number + (down ? 1 : -1);
  }
  console_.SetColor(7, 1);
  return true;
}

bool Browser::ScrollStep(bool down, bool continuous, int& added) {
  if (index_handle_ > 0) {
    tables_.SeekKey(index_handle_, status_code_, index_key_, record_number_,
                    down ? table::SeekNext : table::SeekPrevious);
    if (status_code_ == 0) {
      tables_.ReadRecord(data_handle_, status_code_, record_number_, current_record_);
      if (status_code_ != 0 && continuous && !down) return false;
    }
    if (status_code_ != 0) {
      // The end of the index is the normal way to get here: no message. Any
      // other status (a damaged index, a failed read) is shown, so that a
      // scroll never passes a fault off as the end of the data.
      if (status_code_ != table::kEndOfIndex) {
        ShowError(status_code_);
      } else if (added == 0) {
        console_.Beep();
      }
      return false;
    }
  } else {
    if (down ? record_number_ > record_count_ : record_number_ < 1) return false;
    tables_.ReadRecord(data_handle_, status_code_, record_number_, current_record_);
    if (status_code_ != 0) {
      ShowError(status_code_);
      return false;
    }
  }
  if (RecordSelected()) {
    if (down) {
      AddRowAtBottom();
    } else {
      AddRowAtTop();
    }
    ++added;
  }
  if (index_handle_ == 0) record_number_ += down ? 1 : -1;
  return true;
}

void Browser::ScrollBy(bool down, int n) {
  if (!ScrollStart(down)) return;
  int added = 0;
  while (added < n && ScrollStep(down, false, added)) {
  }
  PaintScrolledRows();
}

void Browser::ScrollDown(int n) { ScrollBy(true, n); }

void Browser::ScrollUp(int n) { ScrollBy(false, n); }

void Browser::ScrollToBottom() { ScrollToEnd(true); }

void Browser::ScrollToTop() { ScrollToEnd(false); }

void Browser::ScrollToEnd(bool down) {
  status_mode_ = kModeScroll;
  PaintStatusLine();
  if (!ScrollStart(down)) return;
  int added = 0;
  int64_t last_flush = system_.MonotonicMillis();
  // A stop request ends the scroll; the key wait then ends the program.
  for (int steps = 1;
       !console_.StopRequested() && PollScrollKeys() && ScrollStep(down, true, added); ++steps) {
    // A step takes about a microsecond: the clock is read only every few.
    if (steps % kFlushCheckSteps != 0) continue;
    const int64_t now = system_.MonotonicMillis();
    if (now - last_flush >= kScrollFlushMillis) {
      PaintScrolledRows();
      console_.Flush();
      last_flush = now;
    }
  }
  PaintScrolledRows();
}

bool Browser::PollScrollKeys() {
  const std::string key = console_.ReadKey();
  if (key == "\x1b") return false;
  if (key.size() == 2) {
    const int code = static_cast<unsigned char>(key[1]);
    if (code == console::kLeft || code == console::kCtrlLeft) ShiftView(-1);
    if (code == console::kRight || code == console::kCtrlRight) ShiftView(1);
  }
  return true;
}

void Browser::RowDown() {
  if (!start_key_.empty()) {
    ResyncWindow(-1);
    return;
  }
  // A new row left blank is gone: the cursor row already holds the record
  // that followed it.
  if (new_row_.dropped) return;
  if (current_row_ < kWindowRows) {
    if (window_.Row(current_row_ + 1).record_number > 0) {
      ++current_row_;
    } else {
      console_.Beep();
    }
    return;
  }
  ScrollDown(1);
}

void Browser::RowUp() {
  if (!start_key_.empty()) {
    ResyncWindow(0);
    return;
  }
  if (current_row_ > 1) {
    --current_row_;
    return;
  }
  ScrollUp(1);
}

void Browser::ShiftLeft() {
  if (first_column_ <= 1) {
    console_.Beep();
    return;
  }
  LeaveCell();
  KeepNewRowOrLeaveRecord();
  ShiftView(-1);
  EnterRecord();
}

void Browser::ShiftRight() {
  if (first_column_ >= field_count_) {
    console_.Beep();
    return;
  }
  LeaveCell();
  KeepNewRowOrLeaveRecord();
  ShiftView(1);
  EnterRecord();
}

void Browser::ShiftView(int step) {
  if (step < 0 ? first_column_ <= 1 : first_column_ >= field_count_) return;
  first_column_ += step;
  PaintWindow();
  if (step < 0) {
    // The cursor stays on its field while there is room.
    current_column_ = current_column_ + 1 < static_cast<int>(column_starts_.size())
                          ? current_column_ + 1
                          : LastVisibleColumn();
  } else if (current_column_ > 0) {
    current_column_ = std::min(current_column_ - 1, LastVisibleColumn());
  }
}

}  // namespace app
