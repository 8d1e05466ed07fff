// The main loop and its key table.
#include "app/browser.h"
#include "console/keys.h"
#include "db/text_util.h"

namespace app {

void Browser::BrowseLoop() {
  status_mode_ = kModeBrowse;
  PaintStatusLine();
  current_row_ = 1;
  current_column_ = 0;
  EnterRecord();
  // After the first row is entered, so that a recovery, or why the pair
  // cannot be changed, stays on row 25 until the first key.
  for (const std::string& notice : database_.notices()) ShowMessage(db::Fit(notice, 80));
  if (database_.read_only() && database_.notices().empty()) {
    ShowMessage(db::Fit("READ ONLY: " + database_.read_only_reason(), 80));
  }
  while (!ended_) {
    FollowCursor();
    EnterCell();
    PaintClock();
    waiting_in_browse_ = true;
    if (current_record_.empty()) {
      WaitKey();
      waiting_in_browse_ = false;
    } else {
      editing_cell_ = true;
      const bool accepted = EditLine();
      editing_cell_ = false;
      waiting_in_browse_ = false;
      if (stopped_in_cell_) {
        // Ended by a signal or a lost terminal, not by the user: the edit is
        // written back as leaving the record writes it, then the program
        // ends in order. A number the cell cannot hold gives the edit up, as
        // does a write-back that is refused or fails.
        const double record =
            new_row_.open ? kUnwrittenNewRecord : window_.Row(current_row_).record_number;
        if (!accepted) {
          ExitProgram(record);
          return;
        }
        LeaveCell();
        LeaveRecord();
        ExitProgram(key_rejected_ == 0 ? 0 : record);
        return;
      }
    }
    if (ended_) return;
    if (key_text_.size() == 2) {
      if (!DispatchExtendedKey()) return;
    } else {
      DispatchPlainKey();
    }
  }
}

int Browser::LastVisibleColumn() const {
  return column_starts_.empty() ? 0 : static_cast<int>(column_starts_.size()) - 1;
}

bool Browser::LeaveRecordRefused() {
  LeaveRecord();
  if (key_rejected_ == 0) return false;
  key_rejected_ = 0;
  return true;
}

void Browser::Repaint() {
  status_mode_ = kModeBrowse;
  PaintStatusLine();
  PaintWindow();
}

void Browser::LeaveForDialog() {
  LeaveCell();
  LeaveRecord();
  // A key move of the write-back owes the refill around the record's old
  // place; the dialog's EnterRecord would drop it, so it waits for the next
  // vertical move after the record is left.
  if (!start_key_.empty()) {
    owed_start_key_ = start_key_;
    owed_start_record_ = start_record_;
  }
}

void Browser::CursorRecordToTop() {
  RefillFrom(window_.Row(current_row_).key, window_.Row(current_row_).record_number);
}

void Browser::RefillFrom(const std::string& key, double record) {
  // Taken before the fill empties the window, which key may belong to.
  start_key_ = key;
  start_record_ = record;
  // The fill replaces the whole window: no refill is owed any more.
  owed_start_key_.clear();
  owed_start_record_ = 0;
  FillWindow();
  if (ended_) return;
  PaintWindow();
  current_row_ = 1;
  status_mode_ = kModeBrowse;
  PaintStatusLine();
}

bool Browser::DispatchExtendedKey() {
  switch (key_code_) {
    case console::kShiftTab:
      LeaveCell();
      current_column_ = current_column_ == 0 ? LastVisibleColumn() : current_column_ - 1;
      break;
    case console::kF6:
      LeaveCell();
      // A new record has no mark until it is appended.
      if (new_row_.open) {
        console_.Beep();
        break;
      }
      ToggleDeleted();
      // A key move made by the write-back before the toggle still owes the
      // refill, at the next vertical move after the record is left.
      if (!start_key_.empty()) {
        owed_start_key_ = start_key_;
        owed_start_record_ = start_record_;
      }
      if (status_code_ == 0) EnterRecord();
      break;
    case console::kF1:
      LeaveForDialog();
      HelpMenu();
      if (ended_ || quit_request_ != 0) return false;
      Repaint();
      EnterRecord();
      break;
    case console::kF2:
      LeaveForDialog();
      EditKeysScreen();
      if (ended_) return false;
      Repaint();
      EnterRecord();
      break;
    case console::kF3:
      LeaveForDialog();
      SelectAndRefill();
      if (ended_) return false;
      Repaint();
      quit_request_ = 0;
      EnterRecord();
      break;
    case console::kF4:
      LeaveForDialog();
      MoveColumn();
      if (ended_) return false;
      Repaint();
      EnterRecord();
      break;
    case console::kF5:
      LeaveForDialog();
      RestoreDefaultColumns();
      PaintWindow();
      EnterRecord();
      break;
    case console::kF7:
      LeaveForDialog();
      Find();
      if (ended_) return false;
      EnterRecord();
      break;
    case console::kF9:
      LeaveForDialog();
      ToggleOnAir();
      if (ended_) return false;
      EnterRecord();
      break;
    case kClockTick:
      LeaveCell();
      LeaveRecord();
      FollowOnAirClock();
      if (ended_) return false;
      EnterRecord();
      break;
    case console::kF8:
      LeaveCell();
      LeaveRecord();
      CursorRecordToTop();
      if (ended_) return false;
      EnterRecord();
      break;
    case console::kF10:
      LeaveCell();
      LeaveRecord();
      // F10 always moves on to the next pair, whatever a painting step left.
      quit_request_ = 0;
      return false;
    case console::kUp:
      LeaveCell();
      if (LeaveRecordRefused()) break;
      RowUp();
      EnterRecord();
      break;
    case console::kPgUp:
      LeaveCell();
      if (LeaveRecordRefused()) break;
      ScrollUp(kWindowRows);
      EnterRecord();
      break;
    case console::kDown:
      LeaveCell();
      if (LeaveRecordRefused()) break;
      RowDown();
      EnterRecord();
      break;
    case console::kPgDn:
      LeaveCell();
      if (LeaveRecordRefused()) break;
      ScrollDown(kWindowRows);
      EnterRecord();
      break;
    case console::kCtrlLeft:
      ShiftLeft();
      break;
    case console::kCtrlRight:
      ShiftRight();
      break;
    case console::kCtrlPgDn:
      LeaveCell();
      if (LeaveRecordRefused()) break;
      ScrollToBottom();
      EnterRecord();
      status_mode_ = kModeBrowse;
      PaintStatusLine();
      break;
    case console::kCtrlPgUp:
      LeaveCell();
      if (LeaveRecordRefused()) break;
      ScrollToTop();
      EnterRecord();
      status_mode_ = kModeBrowse;
      PaintStatusLine();
      break;
    default:
      console_.Beep();
      break;
  }
  return true;
}

void Browser::DispatchPlainKey() {
  switch (key_code_) {
    case console::kCtrlN:
      LeaveCell();
      if (new_row_.open && current_record_ == new_row_.blank) {
        console_.Beep();
        break;
      }
      if (LeaveRecordRefused()) break;
      // A key move of the record left owes its refill, as before a dialog.
      if (!start_key_.empty()) {
        owed_start_key_ = start_key_;
        owed_start_record_ = start_record_;
      }
      OpenNewRow();
      EnterRecord();
      break;
    case console::kCtrlT:
      LeaveCell();
      TuneCursorRecord();
      break;
    case console::kCtrlF:
      LeaveCell();
      ToggleFollow();
      break;
    case console::kTab:
      LeaveCell();
      current_column_ = current_column_ == LastVisibleColumn() ? 0 : current_column_ + 1;
      break;
    case console::kCtrlEnter:
      LeaveCell();
      if (current_column_ > 0) {
        --current_column_;
        break;
      }
      current_column_ = LastVisibleColumn();
      if (LeaveRecordRefused()) break;
      RowUp();
      EnterRecord();
      break;
    case console::kEnter:
      LeaveCell();
      if (current_column_ != LastVisibleColumn()) {
        ++current_column_;
        break;
      }
      current_column_ = 0;
      if (LeaveRecordRefused()) break;
      RowDown();
      EnterRecord();
      break;
    default:
      console_.Beep();
      break;
  }
}

}  // namespace app
