// Start-up and the cycle of database pairs.
#include <algorithm>

#include "app/browser.h"
#include "app/utc_offset.h"
#include "db/text_util.h"

namespace app {

Browser::Browser(console::Console& console, console::System& system,
                 const std::array<const char*, 4>& pair_table, radio::Tuner* tuner)
    : console_(console),
      system_(system),
      journal_(system),
      tables_(journal_),
      expressions_(tables_, system),
      database_(journal_, tables_, expressions_, "."),
      pair_table_(pair_table) {
  columns_.Reset();
  tune_.tuner = tuner;
}

int Browser::Run() {
  quit_request_ = 0;
  error_shown_ = 0;
  pair_index_ = 0;
  // A replacement of the files that a killed swdb left half done is
  // completed first: until then SWSKED.DBF may stand under another name.
  database_.RecoverDirectory("SWSKED.DBF");
  if (system_.FileExists("SWSKED.DBF") < 1) {
    ShowInformationScreen();
    return 1;
  }
  ReadUtcOffset();
  current_pair_ = pair_table_[pair_index_];
  while (!ended_) OpenPair();
  return 0;
}

void Browser::ReadUtcOffset() {
  utc_offset_.reset();
  uint8_t offset_38 = 0;
  if (system_.FileExists("UTC.MEM") < 1 || system_.ReadFileByte("UTC.MEM", 39, offset_38) != 0) {
    console_.Print("Unable to Read UTC.MEM file!", true);
    console_.Beep();
    return;
  }
  std::optional<std::array<uint8_t, 8>> bytes_32;
  std::array<uint8_t, 8> bytes{};
  bool complete = true;
  for (int i = 0; i < 8 && complete; ++i) {
    complete = system_.ReadFileByte("UTC.MEM", static_cast<uint32_t>(33 + i), bytes[i]) == 0;
  }
  if (complete) bytes_32 = bytes;
  utc_offset_ = UtcOffsetFromBytes(offset_38, bytes_32);
}

void Browser::OpenPair() {
  PaintFrame();
  const bool opened = OpenFiles();
  if (!opened) {
    // The error line stays until a key; that key moves on to the next pair,
    // and when every pair has failed in a row the program ends.
    WaitKey();
    CloseFiles();
    if (ended_) return;
    if (++failed_pairs_ >= static_cast<int>(pair_table_.size())) {
      ExitProgram();
      return;
    }
  } else {
    failed_pairs_ = 0;
    // A record of the last pair that F10 left unwritten is given up: its
    // refusal and any write-back it still owed belong to that pair's files.
    key_rejected_ = 0;
    BuildColumnTable();
    start_key_.clear();
    start_record_ = 0;
    FillWindow();
    if (ended_) return;
    PaintWindow();
    if (status_code_ != 0) {
      status_mode_ = kModeAnyKey;
      PaintStatusLine();
      WaitKey();
      ExitProgram();
      return;
    }
    BrowseLoop();
    if (ended_) return;
    if (quit_request_ != 0) {
      ExitProgram();
      return;
    }
    CloseFiles();
  }
  pair_index_ = (pair_index_ + 1) % static_cast<int>(pair_table_.size());
  selection_text_.clear();
  selection_code_.clear();
  on_air_ = {};
  selected_count_ = 0;
  current_pair_ = pair_table_[pair_index_];
}

bool Browser::OpenFiles() {
  data_file_name_ = current_pair_;
  const size_t blank = data_file_name_.find(' ');
  if (blank != std::string::npos && blank >= 1) {
    index_file_name_ = data_file_name_.substr(blank);
    data_file_name_.erase(blank);
  }
  data_file_name_ = db::Trim(data_file_name_);
  index_file_name_ = db::Trim(index_file_name_);

  // The layer opens the pair's index first, then the data file's other
  // indexes, which every change keeps in step.
  std::vector<std::string> index_names;
  if (!index_file_name_.empty()) index_names.push_back(index_file_name_);
  const db::Outcome opened =
      database_.Open(data_file_name_, index_names, db::Access::kWrite, OtherPairIndexes());
  TakeHandles();
  if (data_handle_ == 0) {
    ShowOutcome(opened);
    return false;
  }
  int16_t file_type = 0;
  int16_t memo_flag = 0;
  int16_t field_count = 0;
  int16_t record_length = 0;
  tables_.GetFileInfo(data_handle_, status_code_, file_type, memo_flag, record_count_, field_count,
                      record_length, last_update_);
  if (status_code_ != 0) {
    ShowError(status_code_);
    return false;
  }
  field_count_ = std::clamp<int>(field_count, 0, kMaxColumns);
  PaintHeaderValues();
  if (!opened.ok()) {
    ShowOutcome(opened);
    return false;
  }

  if (index_file_name_.empty()) {
    index_handle_ = 0;
    status_code_ = 0;
    compiled_key_.clear();
    return true;
  }
  const db::IndexInfo& index = database_.indexes().front();
  index_unique_ = index.unique;
  index_numeric_ = index.key_type == "N";
  compiled_key_ = index.compiled_key;
  status_code_ = 0;
  if (!compiled_key_.empty()) return true;
  ShowMessage("Index expression does not match file structure.");
  return index.compile_status == 0;
}

void Browser::BuildColumnTable() {
  columns_.Reset();
  for (int16_t f = 1; f <= field_count_; ++f) {
    std::string name;
    std::string type;
    int16_t length = 0;
    int16_t decimals = 0;
    int16_t number = f;
    tables_.GetFieldInfo(data_handle_, status_code_, number, name, type, length, decimals);
    if (status_code_ != 0) {
      ShowError(status_code_);
      return;
    }
    name = db::Trim(name);
    Column& column = columns_.Field(f);
    column.heading = db::Fit(name, 10);
    column.type = type;
    column.width = std::max<int>(static_cast<int>(name.size()), length) + 1;
    column.length = length;
    column.decimals = decimals;
  }
}

}  // namespace app
