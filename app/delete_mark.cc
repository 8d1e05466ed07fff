// The deletion mark of the cursor record: the first byte of its image, a
// blank for an active record and "*" for one marked deleted.
#include "app/browser.h"

namespace app {

void Browser::ToggleDeleted() {
  status_code_ = 0;
  WindowRow& row = window_.Row(current_row_);
  if (row.record.empty()) return;
  // Field changes not written yet go through the write-back first, so a
  // changed key moves its index entries; a refused or failed write-back
  // leaves the mark as it was.
  if (row.record != current_record_ || key_rejected_ != 0 || write_pending_ != 0) {
    WriteBackRecord();
    if (key_rejected_ != 0) return;
  }
  current_record_[0] = current_record_[0] == '*' ? ' ' : '*';
  double record = row.record_number;
  tables_.WriteRecord(data_handle_, status_code_, record, current_record_);
  if (status_code_ != 0) {
    current_record_ = row.record;
    ShowError(status_code_);
    return;
  }
  row.record = current_record_;
}

}  // namespace app
