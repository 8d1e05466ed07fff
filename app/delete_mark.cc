// The deletion mark of the cursor record: the first byte of its image, a
// blank for an active record and "*" for one marked deleted.
#include "app/browser.h"

namespace app {

void Browser::ToggleDeleted() {
  status_code_ = 0;
  WindowRow& row = window_.Row(current_row_);
  if (row.record.empty()) return;
  if (database_.read_only()) {
    ShowOutcome({0, "", "This pair is read-only: " + database_.read_only_reason()});
    current_record_ = row.record;
    return;
  }
  // Field changes not written yet go through the write-back first, so a
  // changed key moves its index entries; a refused or failed write-back
  // leaves the mark as it was.
  if (row.record != current_record_ || key_rejected_ != 0) {
    WriteBackRecord();
    if (key_rejected_ != 0) return;
  }
  // The mark is written at once, through the same routine as every change.
  std::string marked = current_record_;
  marked[0] = marked[0] == '*' ? ' ' : '*';
  double record = row.record_number;
  const db::Outcome outcome = database_.ApplyChange(record, marked);
  TakeHandles();
  if (!outcome.ok()) {
    current_record_ = row.record;
    ShowOutcome(outcome);
    return;
  }
  AdjustSelectionCount(record, row.record, marked);
  current_record_ = marked;
  row.record = current_record_;
}

}  // namespace app
