// Writing the cursor record back when the cursor leaves it, with every index
// of the data file kept in step, and the refill of the window after the
// record's entry has moved in the open index.
//
// The order of a write-back: the keys of the record before and after the
// edit in every index; every unique index asked whether another record holds
// the new key (a refused key leaves the files as they were); the record
// written; then each index whose key changed gets its entry moved. Anything
// failing after the write leaves WritePending set, and the next write-back
// redoes the whole of it, removing whatever entry a half-done move left.
// Once all of it is done, the data file and the indexes it changed are
// flushed (their dirty blocks, then their headers).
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

void Browser::OpenOtherIndexes() {
  other_indexes_.clear();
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
    if (!listed) names.push_back(index_name);
  }
  for (const std::string& name : names) {
    // An index that is not there has nothing to keep in step.
    if (system_.FileExists(name + ".NDX") != 1) continue;
    OtherIndex other;
    table::StatusCode status = 0;
    int16_t index_type = 0;
    std::string key_expression;
    int16_t key_length = 0;
    std::string key_type;
    tables_.OpenIndex(other.handle, status, name, index_type, other.unique, key_expression,
                      key_length, key_type, table::kOpenExisting | table::kBufferedAccess);
    std::string result_type;
    if (status == 0) {
      expressions_.CompileExpression(data_handle_, status, db::Trim(key_expression),
                                     other.compiled_key, result_type);
    }
    if (status == 0 && result_type != "E") {
      other_indexes_.push_back(std::move(other));
      continue;
    }
    if (other.handle > 0) {
      table::StatusCode close_status = 0;
      tables_.CloseIndex(other.handle, close_status);
    }
    std::string reason = "Index expression does not match file structure.";
    if (status != 0) table::StatusText(status, reason);
    ShowMessage(db::Fit("ERROR: " + name + ".NDX is not kept up to date: " + reason, 80));
  }
}

void Browser::WriteBackRecord() {
  WindowRow& row = window_.Row(current_row_);
  if (row.record.empty()) return;
  if (!owed_start_key_.empty()) {
    start_key_ = std::exchange(owed_start_key_, "");
    start_record_ = std::exchange(owed_start_record_, 0);
  }
  if (row.record == current_record_ && key_rejected_ == 0 && write_pending_ == 0) return;
  key_rejected_ = 0;
  const double record = row.record_number;

  // One index kept in step: its handle and the record's key before and
  // after the edit.
  struct KeyMove {
    table::FileHandle handle;
    int16_t unique;
    std::string old_key;
    std::string new_key;
  };
  std::vector<KeyMove> moves;
  const auto fail = [this](table::StatusCode status) {
    status_code_ = status;
    ShowError(status);
    key_rejected_ = -1;
  };
  if (index_handle_ > 0) {
    KeyMove open{index_handle_, index_unique_, row.key, ""};
    expressions_.EvaluateExpression(status_code_, compiled_key_, record, current_record_,
                                    open.new_key);
    if (status_code_ != 0) return fail(status_code_);
    moves.push_back(std::move(open));
  }
  for (const OtherIndex& other : other_indexes_) {
    KeyMove move{other.handle, other.unique, "", ""};
    expressions_.EvaluateExpression(status_code_, other.compiled_key, record, row.record,
                                    move.old_key);
    if (status_code_ == 0) {
      expressions_.EvaluateExpression(status_code_, other.compiled_key, record, current_record_,
                                      move.new_key);
    }
    if (status_code_ != 0) return fail(status_code_);
    moves.push_back(std::move(move));
  }

  // A unique index refuses a key that another record holds; asked before
  // anything is written, so a refused key leaves the files as they were.
  for (const KeyMove& move : moves) {
    if (move.unique == 0 || move.new_key == move.old_key) continue;
    std::string key = move.new_key;
    double holder = 0;
    tables_.SeekKey(move.handle, status_code_, key, holder, table::SeekEqual);
    if (status_code_ == 0 && holder != record) return fail(table::kDuplicateKey);
    if (status_code_ != 0 && status_code_ != table::kKeyNotFound &&
        status_code_ != table::kEndOfIndex) {
      return fail(status_code_);
    }
  }

  double written = record;
  tables_.WriteRecord(data_handle_, status_code_, written, current_record_);
  if (status_code_ != 0) {
    write_pending_ = -1;
    return fail(status_code_);
  }
  for (const KeyMove& move : moves) {
    if (move.new_key == move.old_key && write_pending_ == 0) continue;
    tables_.DeleteKey(move.handle, status_code_, move.old_key, record);
    // After a half-done write-back the new entry may already be there.
    if ((status_code_ == 0 || status_code_ == table::kKeyNotFound) && write_pending_ != 0 &&
        move.new_key != move.old_key) {
      tables_.DeleteKey(move.handle, status_code_, move.new_key, record);
    }
    if (status_code_ == 0 || status_code_ == table::kKeyNotFound) {
      tables_.AddKey(move.handle, status_code_, move.new_key, record);
    }
    if (status_code_ != 0) {
      write_pending_ = -1;
      return fail(status_code_);
    }
  }
  // The record and the entries it moved are handed to the files before the
  // next key, so that a killed process loses at most the edit under the
  // cursor; a write that fails there holds the edit like any other.
  tables_.FlushFile(data_handle_, status_code_);
  for (const KeyMove& move : moves) {
    if (status_code_ != 0) break;
    if (move.new_key != move.old_key || write_pending_ != 0) {
      tables_.FlushFile(move.handle, status_code_);
    }
  }
  if (status_code_ != 0) {
    write_pending_ = -1;
    return fail(status_code_);
  }
  write_pending_ = 0;
  status_code_ = 0;
  if (index_handle_ > 0 && moves.front().new_key != row.key) {
    // The window is refilled from its present top at the next vertical
    // move; on row 1 that is the record's own former key.
    start_key_ = window_.Row(1).key;
    start_record_ = window_.Row(1).record_number;
    old_key_ = row.key;
    row.key = moves.front().new_key;
  }
  row.record = current_record_;
}

void Browser::UndoWriteBack(const std::string& edited) {
  WindowRow& row = window_.Row(current_row_);
  if (row.record.empty()) return;
  std::vector<std::pair<table::FileHandle, const std::string*>> indexes;
  if (index_handle_ > 0) indexes.emplace_back(index_handle_, &compiled_key_);
  for (const OtherIndex& other : other_indexes_) {
    indexes.emplace_back(other.handle, &other.compiled_key);
  }
  for (const auto& [handle, compiled] : indexes) {
    std::string key;
    table::StatusCode status = 0;
    expressions_.EvaluateExpression(status, *compiled, row.record_number, edited, key);
    // Not there (the move never got so far) is the usual answer.
    if (status == 0) tables_.DeleteKey(handle, status, key, row.record_number);
  }
  current_record_ = row.record;
  write_pending_ = -1;
  WriteBackRecord();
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
