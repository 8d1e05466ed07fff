// Filling the whole record window from a start point, and the check that
// the index points only at records the data file has.
#include "app/browser.h"
#include "db/index_order.h"
#include "db/record_pass.h"

namespace app {
namespace {

// The entries a fill walks, testing each record, before it tests the
// selection on all of them in record order.
constexpr int kWalkBeforePass = 256;

}  // namespace

void Browser::FillWindow(const std::vector<bool>* selected) {
  console_.ScrollRect(kStatusRow, 1, kStatusRow, 80, 0, console::ScrollDirection::kUp);
  console_.Locate(kStatusRow, 1, 0);
  console_.SetColor(15, 1);
  console_.Print("INITIALIZING! ", false);
  console_.SetColor(7, 1);
  console_.Print("please wait....", false);
  console_.ScrollRect(kFirstGridRow, 1, kLastGridRow, 80, 0, console::ScrollDirection::kUp);
  window_.Clear();
  // Every row is replaced, a new row not appended among them.
  new_row_ = NewRow{};
  int count = 0;

  if (index_handle_ > 0) {
    // A selection that has kept too few records after kWalkBeforePass
    // entries is tested on every record in record order (db/record_pass.h),
    // unless the caller did that already; the walk then reads only the
    // records it keeps, and those whose numbers the file does not have,
    // which the read reports. From the top of the index, a few records
    // kept of many are found by their keys instead of the walk.
    std::vector<bool> passed;
    const std::vector<bool>& kept = selected ? *selected : passed;
    const bool from_top = start_key_.empty() && start_record_ <= 0;
    const bool filled = selected && from_top && FillFromKeptKeys(*selected, count);
    if (!filled) {
      PositionIndex(start_key_, start_record_);
      if (status_code_ != 0) {
        ShowError(status_code_);
        return;
      }
    }
    for (int walked = 1; !filled; ++walked) {
      const bool passed_over = static_cast<size_t>(record_number_) < kept.size() &&
                               !kept[static_cast<size_t>(record_number_)];
      if (!passed_over) {
        tables_.ReadRecord(data_handle_, status_code_, record_number_, current_record_);
        if (status_code_ == table::kErroneousRecordNumber) {
          ShowOutOfSync();
          return;
        }
        if (status_code_ != 0) {
          if (count == 0) return;
          break;
        }
        if (RecordSelected()) {
          window_.Row(++count) = {record_number_, current_record_, index_key_};
        }
      }
      tables_.SeekKey(index_handle_, status_code_, index_key_, record_number_, table::SeekNext);
      // A selection may pass over most of the file: a stop request (a
      // signal) ends the fill, and the key wait then ends the program.
      if (status_code_ != 0 || count == kWindowRows || console_.StopRequested()) break;
      if (walked == kWalkBeforePass && !selected && SelectionInForce()) {
        // A read that fails leaves passed empty: the walk goes on testing
        // each record, and meets the failure itself.
        (void)db::TestRecordsInOrder(
            tables_, data_handle_,
            [this](double record, std::string_view image) { return ImageSelected(record, image); },
            [this] { return console_.StopRequested(); }, passed);
        if (from_top && !passed.empty()) {
          if (FillFromKeptKeys(passed, count)) break;
          // The seeks moved the index: the walk goes on from its entry.
          const std::string key = index_key_;
          PositionIndex(key, record_number_);
          if (status_code_ != 0) break;
        }
      }
    }
  } else {
    record_number_ = start_record_ > 0 ? start_record_ - 1 : 0;
    for (;;) {
      record_number_ += 1;
      tables_.ReadRecord(data_handle_, status_code_, record_number_, current_record_);
      if (status_code_ != 0) {
        if (count == 0) return;
        break;
      }
      if (RecordSelected()) window_.Row(++count) = {record_number_, current_record_, ""};
      if (count == kWindowRows || console_.StopRequested()) break;
    }
  }
  current_row_ = 1;
  status_code_ = 0;
  first_column_ = 1;
  current_column_ = 0;
}

bool Browser::FillFromKeptKeys(const std::vector<bool>& kept, int& count) {
  std::vector<db::IndexEntry> entries;
  db::IndexOrderResult order = db::IndexOrderResult::kWalkInstead;
  // A read that fails here is left to the walk, which meets it and shows it.
  if (db::KeptInIndexOrder(tables_, expressions_, data_handle_, index_handle_, compiled_key_,
                           index_numeric_, kept, entries, order) != 0 ||
      order != db::IndexOrderResult::kFound) {
    return false;
  }
  std::vector<WindowRow> rows;
  for (const db::IndexEntry& entry : entries) {
    if (static_cast<int>(rows.size()) == kWindowRows) break;
    record_number_ = entry.record;
    tables_.ReadRecord(data_handle_, status_code_, record_number_, current_record_);
    if (status_code_ != 0) {
      status_code_ = 0;
      return false;
    }
    if (RecordSelected()) rows.push_back({record_number_, current_record_, entry.key});
  }
  window_.Clear();
  count = 0;
  for (WindowRow& row : rows) window_.Row(++count) = std::move(row);
  return true;
}

void Browser::ShowOutOfSync() {
  console_.ScrollRect(kStatusRow, 1, kStatusRow, 80, 0, console::ScrollDirection::kUp);
  console_.Beep();
  console_.Locate(kStatusRow, 1, 0);
  console_.SetColor(15, 1);
  console_.Print("Index file ", false);
  console_.SetColor(7, 1);
  console_.Print("is out of sync with Database. ", false);
  console_.SetColor(15, 1);
  console_.Print("Re-Index. ", false);
  console_.SetColor(7, 1);
  console_.Print("Press any key to continue.", false);
  error_shown_ = 0;
  WaitKey();
  ExitProgram();
}

}  // namespace app
