// Record selection: the prompt for a selection expression on the line
// editor, compiled against the open data file; a logical expression
// becomes the selection every later fill and scroll honours.
#include "app/browser.h"
#include "console/keys.h"
#include "db/record_pass.h"
#include "db/text_util.h"

namespace app {

namespace {

constexpr int kPromptRow = 8;
constexpr int kPromptColumn = 8;
constexpr int kLongestSelection = 100;
constexpr int kPromptWidth = 73;

}  // namespace

void Browser::SelectRecords() {
  status_mode_ = kModeSelection;
  PaintStatusLine();
  // The panel is drawn once, here: the prompt line that follows an error
  // message is row 25 alone, so the field being edited on row 8 stays as
  // the editor painted it.
  PaintSelectionPanel();
  previous_selection_text_ = selection_text_;
  previous_selection_code_ = selection_code_;

  field_type_ = "C";
  field_length_ = kLongestSelection;
  field_decimals_ = 0;
  field_width_ = kPromptWidth;
  cursor_screen_row_ = kPromptRow;
  field_screen_column_ = kPromptColumn;
  edit_terminators_ = {static_cast<char>(console::kEsc), static_cast<char>(console::kF10)};
  upper_case_input_ = 0;
  field_value_ = db::Fit(selection_text_, kLongestSelection);

  for (;;) {
    quit_request_ = 0;
    esc_cancels_ = -1;
    EditLine();
    esc_cancels_ = 0;
    if (ended_) return;
    selection_text_ = db::Trim(field_value_);
    if (key_text_.size() == 2 && key_code_ == console::kF10) {
      selection_text_.clear();
      previous_selection_text_.clear();
      previous_selection_code_.clear();
    }
    if (key_text_.size() == 1 && key_code_ == console::kEsc) {
      selection_text_.clear();
      quit_request_ = -1;
    }
    // An empty entry keeps the selection in force (none after F10).
    if (selection_text_.empty()) {
      selection_text_ = previous_selection_text_;
      selection_code_ = previous_selection_code_;
      return;
    }
    std::string result_type;
    expressions_.CompileExpression(data_handle_, status_code_, selection_text_, selection_code_,
                                   result_type);
    if (status_code_ != 0 || result_type == "E") {
      ShowError(status_code_);
      continue;
    }
    if (result_type == "L") return;
    console_.ScrollRect(kStatusRow, 1, kStatusRow, 80, 0, console::ScrollDirection::kUp);
    console_.Locate(kStatusRow, 1, 0);
    console_.SetColor(15, 1);
    console_.Print("ERROR: ", false);
    console_.SetColor(7, 1);
    console_.Print("Select expression must return a logical result.", false);
    error_shown_ = -1;
    console_.Beep();
  }
}

void Browser::SelectAndRefill() {
  SelectRecords();
  if (ended_) return;
  if (quit_request_ != -1) {
    // A selection confirmed here ends the one of F9.
    on_air_ = {};
    // The fill replaces the whole window: no refill is owed any more.
    owed_start_key_.clear();
    owed_start_record_ = 0;
    start_key_.clear();
    start_record_ = 0;
    // The fill and the count both want every record tested: one pass in
    // record order serves them (db/record_pass.h), when it can be made.
    std::vector<bool> selected;
    // A pass that a read failure or a stop request ends leaves selected
    // empty: the fill and the count then test each record themselves.
    const bool tested =
        !selection_code_.empty() &&
        db::TestRecordsInOrder(
            tables_, data_handle_,
            [this](double record, std::string_view image) { return ImageSelected(record, image); },
            [this] { return console_.StopRequested(); }, selected) == table::kOk &&
        !selected.empty();
    FillWindow(tested ? &selected : nullptr);
    if (ended_) return;
    CountSelection(tested ? &selected : nullptr);
  }
  quit_request_ = 0;
}

}  // namespace app
