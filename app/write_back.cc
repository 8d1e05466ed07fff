// Writing the cursor record back when the cursor leaves it, and the refill
// of the window after the record's entry has moved in the open index.
//
// The write itself is the database layer's (db/database.h): the record and
// every index entry it moves, all or nothing. A refused or failed change
// leaves the files and the engine's cache as they were and the edit in
// CurrentRecord, with KeyRejected set, so that the next write-back tries
// again.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "app/browser.h"
#include "console/number_text.h"
#include "db/text_util.h"

namespace app {

namespace {

// The data file and index names of one pair-table row ("" for none).
void SplitPair(const std::string& pair, std::string& data_name, std::string& index_name) {
  const size_t blank = pair.find(' ');
  data_name = db::Trim(pair.substr(0, blank));
  index_name = blank == std::string::npos ? "" : db::Trim(pair.substr(blank));
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> Browser::OtherPairIndexes() const {
  std::vector<std::string> names;
  for (const char* pair : pair_table_) {
    std::string data_name;
    std::string index_name;
    SplitPair(pair, data_name, index_name);
    if (index_name.empty() || !SameName(data_name, data_file_name_) ||
        SameName(index_name, index_file_name_)) {
      continue;
    }
    bool listed = false;
    for (const std::string& name : names) listed = listed || SameName(name, index_name);
    // An index that is not there has nothing to keep in step.
    if (!listed && system_.FileExists(index_name + ".NDX") == 1) names.push_back(index_name);
  }
  return names;
}

void Browser::TakeHandles() {
  data_handle_ = database_.data_handle();
  field_places_.Take(tables_, data_handle_);
  index_handle_ = 0;
  if (!index_file_name_.empty() && !database_.indexes().empty()) {
    index_handle_ = database_.indexes().front().handle;
  }
}

void Browser::ShowOutcome(const db::Outcome& outcome) {
  status_code_ = outcome.status;
  if (outcome.message.empty()) {
    ShowError(outcome.status);
  } else {
    ShowMessage(db::Fit("ERROR: " + outcome.message, 80));
  }
}

bool Browser::ApplyCurrentRecord(double& record) {
  const db::Outcome outcome = database_.ApplyChange(record, current_record_);
  TakeHandles();
  if (!outcome.ok()) {
    ShowOutcome(outcome);
    key_rejected_ = -1;
    return false;
  }
  status_code_ = 0;
  return true;
}

void Browser::WriteBackRecord() {
  WindowRow& row = window_.Row(current_row_);
  if (row.record.empty()) return;
  if (!owed_start_key_.empty()) {
    start_key_ = std::exchange(owed_start_key_, "");
    start_record_ = std::exchange(owed_start_record_, 0);
  }
  if (new_row_.open) {
    LeaveNewRow();
    return;
  }
  if (row.record == current_record_ && key_rejected_ == 0) return;
  key_rejected_ = 0;
  if (database_.read_only()) {
    // Nothing of a read-only pair is changed: the edit is given up with
    // one message, and the row shows the record as it is on file.
    ShowOutcome({0, "", "This pair is read-only: " + database_.read_only_reason()});
    current_record_ = row.record;
    return;
  }
  double record = row.record_number;
  if (!ApplyCurrentRecord(record)) return;
  if (index_handle_ > 0 && !compiled_key_.empty()) {
    std::string new_key;
    table::StatusCode status = 0;
    expressions_.EvaluateExpression(status, compiled_key_, record, current_record_, new_key);
    if (status == 0 && new_key != row.key) {
      // The window is refilled from its present top at the next vertical
      // move; on row 1 that is the record's own former key.
      start_key_ = window_.Row(1).key;
      start_record_ = window_.Row(1).record_number;
      old_key_ = row.key;
      row.key = new_key;
    }
  }
  AdjustSelectionCount(record, row.record, current_record_);
  row.record = current_record_;
}

bool Browser::KeySortsBefore(const std::string& a, const std::string& b) const {
  if (index_numeric_) return console::TextToNumber(a) < console::TextToNumber(b);
  return a < b;
}

void Browser::ResyncWindow(int direction) {
  FillWindow();
  if (ended_) return;
  PaintWindow();
  if (direction != 0) {
    current_row_ = kWindowRows;
    for (int i = 1; i < kWindowRows; ++i) {
      if (KeySortsBefore(old_key_, window_.Row(i).key)) {
        current_row_ = i;
        break;
      }
    }
  } else {
    current_row_ = 1;
    for (int i = kWindowRows; i >= 2; --i) {
      if (window_.Row(i).record_number > 0 && KeySortsBefore(window_.Row(i).key, old_key_)) {
        current_row_ = i;
        break;
      }
    }
  }
  while (current_row_ > 1 && window_.Row(current_row_).record_number == 0) --current_row_;
  status_mode_ = kModeBrowse;
  PaintStatusLine();
}

}  // namespace app
