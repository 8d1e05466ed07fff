// The one-line field editor of the grid cells and the prompts: its keys,
// insert and overwrite, the checks by field type, the horizontal scrolling
// of fields wider than their window, and the reformatting of a numeric field
// once its editing ends (or the refusal of a number the field cannot hold).
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/browser.h"
#include "console/keys.h"
#include "db/format_number.h"
#include "db/text_util.h"

namespace app {

namespace {

constexpr int kInsertMarkRow = 24;
constexpr int kInsertMarkColumn = 65;
constexpr int kLargestScrollStep = 8;
constexpr char kDoubleRule = static_cast<char>(205);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The error line of a number too large for its field.
std::string NumberRefusedText(const std::string& name, int width, int decimals) {
  std::string text =
      "ERROR: " + name + ": the number does not fit its width of " + std::to_string(width);
  if (decimals > 0) {
    text += " (" + std::to_string(decimals) + (decimals == 1 ? " decimal)" : " decimals)");
  }
  return text + ".";
}

}  // namespace

bool Browser::EditLine() {
  scroll_step_ = std::min(field_width_ / 2, kLargestScrollStep);
  cursor_position_ = 1;
  scroll_offset_ = 1;
  edit_done_ = 0;
  field_typed_ = 0;
  insert_mode_ = 0;
  console_.SetColor(15, 1);
  console_.Locate(kInsertMarkRow, kInsertMarkColumn, 0);
  console_.Print(std::string(3, kDoubleRule), false);
  saved_value_ = field_value_;
  PaintEditField();

  for (;;) {
    while (edit_done_ == 0) {
      WaitKey();
      if (ended_) return true;
      // The minute of F9 passed, with nothing typed: the field is as it was.
      if (key_text_ == console::ExtendedKey(kClockTick)) return true;
      const int code = static_cast<unsigned char>(key_text_.back());
      if (key_text_.size() == 1 && code >= 32 && code <= 254) {
        TypeCharacter(key_text_[0]);
      } else if (edit_terminators_.find(key_text_.back()) != std::string::npos) {
        edit_done_ = -1;
        // A prompt that ends on Esc gives its text up.
        if (code == console::kEsc) {
          field_value_ = saved_value_;
          cursor_position_ = 1;
          scroll_offset_ = 1;
          PaintEditField();
        }
      } else {
        EditKey();
      }
    }
    if (field_type_ != "N" || (cursor_position_ == 1 && field_typed_ == 0)) break;
    // What was typed replaces the old number: the old digits right of the
    // cursor are dropped.
    std::string typed = field_value_;
    if (cursor_position_ > 1 && field_typed_ != 0) {
      typed.resize(static_cast<size_t>(cursor_position_ - 1));
    }
    if (std::optional<std::string> number =
            db::FitNumber(db::EditedNumber(typed), field_length_, field_decimals_)) {
      field_value_ = std::move(*number);
      PaintEditField();
      break;
    }
    // A number the field cannot hold is refused: the key that ended the
    // editor is dropped and the typed text stays for correction.
    if (stopped_in_cell_) return false;
    ShowMessage(db::Fit(NumberRefusedText(db::Trim(columns_.Field(field_number_).heading),
                                          field_length_, field_decimals_),
                        80));
    edit_done_ = 0;
    PaintEditField();
  }
  key_code_ = static_cast<unsigned char>(key_text_.back());
  return true;
}

void Browser::TypeCharacter(char typed) {
  field_typed_ = -1;
  cursor_position_ = std::min(cursor_position_, field_length_);
  if (cursor_position_ < 1) {
    console_.Beep();
    return;
  }
  if (upper_case_input_ != 0) typed = UpperCase(typed);
  // Only the text left of the cursor counts for the second point or sign.
  const std::string before = field_value_.substr(0, static_cast<size_t>(cursor_position_ - 1));
  bool accepted = true;
  if (field_type_ == "N") {
    if (typed == '.' || typed == '-') {
      accepted = before.find(typed) == std::string::npos;
    } else {
      accepted = IsDigit(typed);
    }
  } else if (field_type_ == "L") {
    typed = UpperCase(typed);
    accepted = typed == 'Y' || typed == 'N' || typed == 'T' || typed == 'F';
  }
  if (!accepted) {
    console_.Beep();
    return;
  }
  const size_t at = static_cast<size_t>(cursor_position_ - 1);
  if (insert_mode_ != 0) {
    // The text grows by one; the repaint cuts the last character off.
    field_value_.insert(at, 1, typed);
  } else {
    field_value_[at] = typed;
  }
  ++cursor_position_;
  PaintEditField();
}

void Browser::EditKey() {
  // Deleting at the cursor: the rest moves left and a blank fills the end.
  const auto delete_at_cursor = [this] {
    const size_t at = static_cast<size_t>(cursor_position_ - 1);
    if (at < field_value_.size()) {
      field_value_.erase(at, 1);
      field_value_ += ' ';
    }
  };
  switch (key_code_) {
    case console::kBackspace:
      cursor_position_ = std::min(cursor_position_, field_length_);
      if (cursor_position_ > 1) {
        --cursor_position_;
        delete_at_cursor();
        PaintEditField();
      } else {
        console_.Beep();
      }
      break;
    case console::kEnter:
      edit_done_ = -1;
      break;
    case console::kEsc:
      field_value_ = saved_value_;
      cursor_position_ = 1;
      scroll_offset_ = 1;
      PaintEditField();
      break;
    case console::kHome:
      cursor_position_ = 1;
      scroll_offset_ = 1;
      PaintEditField();
      break;
    case console::kLeft:
      cursor_position_ = std::min(cursor_position_, field_length_);
      if (cursor_position_ > 1) {
        --cursor_position_;
        PaintEditField();
      } else {
        // Left at the first position moves to the previous field.
        key_code_ = console::kShiftTab;
        key_text_ = std::string{' ', static_cast<char>(console::kShiftTab)};
        edit_done_ = -1;
      }
      break;
    case console::kRight:
      if (cursor_position_ < field_length_) {
        ++cursor_position_;
        PaintEditField();
      } else {
        console_.Beep();
      }
      break;
    case console::kEnd: {
      const size_t last = field_value_.find_last_not_of(' ');
      const int used = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
      cursor_position_ = std::max(1, std::min(used + 1, field_length_));
      PaintEditField();
      break;
    }
    case console::kIns:
      ToggleInsertMode();
      break;
    case console::kDel:
      cursor_position_ = std::min(cursor_position_, field_length_);
      delete_at_cursor();
      field_typed_ = -1;
      PaintEditField();
      break;
    case console::kCtrlY:
      // Ctrl+Y alone (not an extended key of that scan code): the field is
      // cleared from the cursor to its end, so that what is typed next
      // leaves no tail of the old value.
      if (key_text_.size() != 1) {
        console_.Beep();
        break;
      }
      cursor_position_ = std::min(cursor_position_, field_length_);
      if (cursor_position_ >= 1) {
        const size_t at = static_cast<size_t>(cursor_position_ - 1);
        field_value_.replace(at, std::string::npos, field_value_.size() - at, ' ');
      }
      field_typed_ = -1;
      PaintEditField();
      break;
    default:
      console_.Beep();
      break;
  }
}

void Browser::ToggleInsertMode() {
  insert_mode_ = insert_mode_ != 0 ? 0 : -1;
  console_.Locate(kInsertMarkRow, kInsertMarkColumn, 0);
  if (insert_mode_ != 0) {
    console_.SetColor(0, 7);
    console_.Print("INS", false);
  } else {
    console_.SetColor(15, 1);
    console_.Print(std::string(3, kDoubleRule), false);
  }
  console_.SetColor(0, 7);
  console_.Locate(cursor_screen_row_, EditCursorColumn(), 1);
}

void Browser::PaintEditField() {
  field_value_.resize(static_cast<size_t>(field_length_), ' ');
  if (cursor_position_ <= field_length_) {
    if (cursor_position_ - scroll_offset_ < scroll_step_) {
      // The view jumps left when the cursor comes within ScrollStep of its
      // left edge; again while the cursor still lies left of the view (after
      // End far left of it), so it is always in sight.
      do {
        scroll_offset_ = std::max(1, scroll_offset_ - scroll_step_);
      } while (scroll_step_ > 0 && cursor_position_ < scroll_offset_);
    } else {
      // Each turn moves the view at least one place right: ScrollStep is 0
      // only in a one-character field, which never gets here.
      while (cursor_position_ - scroll_offset_ >= field_width_) {
        if (scroll_step_ + cursor_position_ > field_length_) {
          scroll_offset_ += field_length_ - cursor_position_ + 1;
        } else {
          scroll_offset_ += scroll_step_;
        }
      }
    }
  }
  console_.SetColor(0, 7);
  console_.Locate(cursor_screen_row_, field_screen_column_, 0);
  std::string visible =
      field_value_.substr(std::min(field_value_.size(), static_cast<size_t>(scroll_offset_ - 1)),
                          static_cast<size_t>(field_width_));
  visible.resize(static_cast<size_t>(field_width_), ' ');
  console_.Print(visible, false);
  console_.Locate(cursor_screen_row_, EditCursorColumn(), 1);
}

int Browser::EditCursorColumn() const {
  const int column = field_screen_column_ + cursor_position_ - scroll_offset_;
  return cursor_position_ > field_length_ ? column - 1 : column;
}

}  // namespace app
