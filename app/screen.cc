// The browse screen: frame, clock, prompt and error line, column headings
// and rows; and the common key reader.
#include <string>
#include <vector>

#include "app/browser.h"
#include "app/utc_offset.h"
#include "console/keys.h"
#include "db/text_util.h"

namespace app {

namespace {

struct Segment {
  int color;
  std::string text;
};

std::string Chars(int count, int code) {
  return std::string(static_cast<size_t>(count), static_cast<char>(code));
}

std::string Char(int code) { return std::string(1, static_cast<char>(code)); }

// The prompt texts of row 25 by StatusMode; empty for a mode without one.
std::vector<Segment> StatusSegments(int mode) {
  const std::string enter_key = "Enter" + Char(17) + Char(217) + " ";
  switch (mode) {
    case kModeBrowse:
      return {{7, "Press "},
              {15, "F1 - "},
              {7, "Help. " + std::string(26, ' ')},
              {15, "F10- "},
              {7, "to change database.    "},
              {15, "ESC- "},
              {7, "Exit"}};
    case kModeScroll:
      return {{7, "Press "},
              {15, Char(27) + " " + Char(26)},
              {7, " to shift fields.  "},
              {15, "Esc "},
              {7, "to cancel."}};
    case kModeHelpMenu:
      return {{7, "Press "},
              {15, Char(24) + Char(25) + " Home End"},
              {7, " to move cursor.  "},
              {15, "ENTER" + Char(17) + Char(217)},
              {7, " to select menu item.  "},
              {15, "ESC "},
              {7, "to cancel."}};
    case kModeAnyKey:
      return {{7, "Press "}, {15, "Any key "}, {7, "to continue.  "}};
    case kModeSelection:
      return {{7, "Enter new "}, {15, "RECORD SELECTION.  "}, {7, "Press "},
              {15, enter_key},   {7, "to continue.  "},       {15, "Esc "},
              {7, "to cancel. "}};
    case kModeMoving:
      return {{31, "MOVING"},
              {15, " column! "},
              {7, "Use "},
              {15, Char(27) + Char(26)},
              {7, " to move column.  "},
              {7, "Press "},
              {15, enter_key},
              {7, "to accept. "},
              {15, "Esc "},
              {7, "to cancel. "}};
    default:
      return {};
  }
}

// A wait for the next second of the clock ends this much past it, so that
// the clock's text has changed when the program looks again.
constexpr int kClockWaitMargin = 1;

}  // namespace

void Browser::PaintFrame() {
  console_.SetColor(7, 1);
  console_.ClearScreen();
  console_.Locate(1, 1, 0);
  console_.Print(Chars(80, 177), false);
  console_.SetColor(0, 7);
  console_.Locate(1, 20, 0);
  console_.Print(" BROWSE AND EDIT SHORTWAVE DATABASE v1.0 ", false);
  console_.SetColor(7, 1);
  console_.Locate(3, 1, 0);
  console_.Print("INDEX FILE:" + std::string(19, ' ') + "TOTAL RECORDS:", false);
  console_.Locate(4, 1, 0);
  console_.Print("DATA  FILE:" + std::string(19, ' ') + "LAST UPDATE  :", false);
  console_.SetColor(15, 1);
  console_.Locate(5, 1, 0);
  console_.Print(Chars(80, 196), false);
  console_.Locate(7, 1, 0);
  console_.Print(Chars(80, 205), false);
  console_.Locate(24, 1, 0);
  console_.Print(Chars(80, 205), false);
}

void Browser::PaintClock() {
  const std::string time = system_.TimeOfDay();
  console_.PrintAt(64, 3, 0x1F, time);
  console_.PrintAt(73, 3, 0x17, "LOCAL");
  console_.PrintAt(64, 4, 0x1F, ReadUtcClock(time).time);
  console_.PrintAt(73, 4, 0x17, "UTC");
}

UtcClock Browser::ReadUtcClock(const std::string& local_time) {
  if (utc_offset_) return UtcClockFromLocal(system_.Today(), local_time, *utc_offset_);
  return UtcClockFromMoment(system_.UtcNow());
}

void Browser::PaintStatusLine() {
  if (error_shown_ != 0) return;
  const std::vector<Segment> segments = StatusSegments(status_mode_);
  if (segments.empty()) return;
  console_.ScrollRect(kStatusRow, 1, kStatusRow, 80, 0, console::ScrollDirection::kUp);
  console_.Locate(kStatusRow, 1, 0);
  for (const Segment& segment : segments) {
    console_.SetColor(segment.color, 1);
    console_.Print(segment.text, false);
  }
}

void Browser::PaintSelectionPanel() {
  console_.ScrollRect(8, 1, 9, 80, 0, console::ScrollDirection::kUp);
  console_.SetColor(15, 1);
  console_.Locate(9, 1, 0);
  console_.Print(Chars(80, 205), false);
  console_.SetColor(7, 1);
  console_.Locate(8, 1, 0);
  console_.Print("Where?:", false);
  console_.SetColor(15, 1);
  console_.Print(selection_text_.empty() ? "<all records>" : selection_text_.substr(0, 73), false);

  console_.ScrollRect(11, 10, 21, 71, 0, console::ScrollDirection::kUp);
  console_.SetColor(7, 1);
  console_.Locate(11, 11, 0);
  console_.Print(Chars(60, 220), false);
  for (int row = 12; row <= 20; ++row) {
    console_.Locate(row, 11, 0);
    console_.Print(Char(221), false);
    console_.Locate(row, 70, 0);
    console_.Print(Char(222), false);
  }
  console_.Locate(21, 11, 0);
  console_.Print(Chars(60, 223), false);

  const auto print_segments = [this](int row, int column, const std::vector<Segment>& segments) {
    console_.Locate(row, column, 0);
    for (const Segment& segment : segments) {
      console_.SetColor(segment.color, 1);
      console_.Print(segment.text, false);
    }
  };
  print_segments(
      13, 17, {{7, "Example: "}, {15, "START >= [0300]"}, {7, " .AND. "}, {15, "START <= [0600]"}});
  print_segments(15, 26, {{7, "Will select and list only those stations"}});
  print_segments(16, 26, {{7, "found in the data base where the starting"}});
  print_segments(17, 26, {{7, "time falls between 0300 and 0500 inclusive."}});
  print_segments(19, 15,
                 {{7, "Press "}, {15, "F10- "}, {7, "to list all records in the data file."}});
}

void Browser::ShowError(table::StatusCode status) {
  std::string text;
  table::StatusText(status, text);
  console_.Locate(kStatusRow, 1, 0);
  console_.SetColor(15, 1);
  console_.Print("ERROR: ", false);
  console_.SetColor(7, 1);
  console_.Print(db::Fit(text, 73), false);
  error_shown_ = -1;
  console_.Beep();
}

void Browser::ShowMessage(const std::string& text) {
  console_.ScrollRect(kStatusRow, 1, kStatusRow, 80, 0, console::ScrollDirection::kUp);
  console_.SetColor(15, 1);
  console_.Locate(kStatusRow, 1, 0);
  console_.Print(text, false);
  error_shown_ = -1;
  console_.Beep();
}

void Browser::PaintWindow() {
  console_.ScrollRect(kHeadingRow, 1, kHeadingRow, 80, 0, console::ScrollDirection::kUp);
  int total = 0;
  visible_column_count_ = 0;
  line_text_.clear();
  column_starts_.clear();
  // Columns are added while the running width is below 70, so every column
  // starts at screen column 70 or earlier; the last may run past column 80.
  for (int p = first_column_; p <= field_count_ && total < 70; ++p) {
    const Column& column = columns_.Field(columns_.Order(p));
    column_starts_ += static_cast<char>(total + 1);
    total += column.width;
    db::AppendFit(line_text_, column.heading, column.width);
    ++visible_column_count_;
  }
  console_.SetColor(15, 1);
  console_.Locate(kHeadingRow, 1, 0);
  PrintLine(false);

  console_.SetColor(7, 1);
  console_.ScrollRect(kFirstGridRow, 1, kLastGridRow, 80, 0, console::ScrollDirection::kUp);
  // Every row of the window is painted again from here.
  unpainted_rows_ = 0;
  quit_request_ = 0;
  console_.Locate(kFirstGridRow, 1);
  for (int i = 1; i <= kWindowRows; ++i) {
    current_record_ = window_.Row(i).record;
    if (current_record_.empty()) break;
    FormatRow(current_record_);
    if (quit_request_ != 0) break;
    console_.Locate(kFirstGridRow + i - 1, 1);
    PrintLine(true);
  }
}

void Browser::FormatRow(const std::string& image) {
  line_text_.clear();
  if (image.empty()) return;
  // Fast path: the values straight from the image at the places taken for
  // the open data file. It skips only GetField's look-up of the file and
  // the field, which Fits stands for; a row it does not fit goes through
  // GetField and shows why.
  if (field_places_.Fits(data_handle_, image)) {
    for (int p = first_column_; p < first_column_ + visible_column_count_; ++p) {
      const int field = columns_.Order(p);
      db::AppendFit(line_text_, field_places_.Value(image, field), columns_.Field(field).width);
    }
    return;
  }
  for (int p = first_column_; p < first_column_ + visible_column_count_; ++p) {
    int16_t field = static_cast<int16_t>(columns_.Order(p));
    std::string no_name;
    tables_.GetField(data_handle_, status_code_, field, no_name, row_value_, image);
    if (status_code_ != 0) {
      ShowError(status_code_);
      quit_request_ = -1;
      return;
    }
    db::AppendFit(line_text_, row_value_, columns_.Field(field).width);
  }
}

void Browser::PrintLine(bool line_end) {
  // Fitted in place: nothing reads LineText once it is printed.
  line_text_.resize(console::kColumns, ' ');
  console_.Print(line_text_, line_end);
}

void Browser::WaitKey() {
  for (;;) {
    if (console_.StopRequested() || console_.HungUp()) {
      if (editing_cell_ && !stopped_in_cell_) {
        stopped_in_cell_ = true;
        key_text_ = console::OrdinaryKey(console::kEnter);
        key_code_ = console::kEnter;
        return;
      }
      key_text_.clear();
      key_code_ = 0;
      ExitProgram();
      return;
    }
    key_text_ = console_.ReadKey();
    // Taken before the clock is read: should the second end in between, the
    // clock already shows the new one and the wait merely ends early, where
    // the other order would leave the old second shown for a whole second.
    const int to_next_second = system_.MillisToNextSecond();
    PaintClock();
    if (!key_text_.empty()) break;
    if (OnAirTickDue()) {
      // Not a key: an error shown stays until the user's next one.
      key_text_ = console::ExtendedKey(kClockTick);
      key_code_ = kClockTick;
      return;
    }
    // The program wakes only when the clock's text changes (or a key, a
    // signal or the receiver's answer comes).
    console_.WaitForKey(TuneIdle(to_next_second + kClockWaitMargin));
  }
  if (key_text_ == "\x1b" && esc_cancels_ == 0) {
    ExitProgram(UnwrittenEditRecord());
    return;
  }
  key_code_ = static_cast<unsigned char>(key_text_.back());
  if (error_shown_ != 0) {
    error_shown_ = 0;
    PaintStatusLine();
  }
}

}  // namespace app
