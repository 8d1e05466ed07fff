// The ways out of the program: closing the files, the exit screen and the
// information screen shown when the database is missing. Both screens are
// drawn, then the full screen is left and their lines are printed again on
// the terminal's normal screen, so that they stay above the shell prompt.
#include <cstdint>
#include <string>
#include <vector>

#include "app/browser.h"

namespace app {

namespace {

// Prints lines from the top of a cleared screen, leaves the full screen and
// prints them again after it.
void ShowFinalLines(console::Console& console, const std::vector<std::string>& lines) {
  if (console.HungUp()) return;
  console.ClearScreen();
  for (const std::string& line : lines) console.Print(line, true);
  console.Flush();
  console.Restore();
  for (const std::string& line : lines) console.WriteAfterExit(line);
}

}  // namespace

void Browser::CloseFiles() {
  const db::Outcome closed = database_.Close();
  if (!closed.ok()) ShowOutcome(closed);
  data_handle_ = 0;
  index_handle_ = 0;
}

double Browser::UnwrittenEditRecord() const {
  if (!editing_cell_) return 0;
  if (new_row_.open) {
    return current_record_ != new_row_.blank || field_value_ != saved_value_ ? kUnwrittenNewRecord
                                                                             : 0;
  }
  const WindowRow& row = window_.Row(current_row_);
  if (row.record == current_record_ && field_value_ == saved_value_ && key_rejected_ == 0) {
    return 0;
  }
  return row.record_number;
}

void Browser::ExitProgram(double unwritten_record) {
  if (ended_) return;
  CloseFiles();
  ended_ = true;
  console_.SetColor(7, 0);
  const std::string written =
      unwritten_record == 0 ? "Every change was written to the database files as it was made."
      : unwritten_record == kUnwrittenNewRecord
          ? "The new record was not added; every other change was written."
          : "The edit of record " + std::to_string(static_cast<int64_t>(unwritten_record)) +
                " was not written; every other change was.";
  ShowFinalLines(console_,
                 {
                     "Browse SW Database",
                     "swbrowse 1.0: the shortwave broadcast schedule browser and editor.",
                     "",
                     written,
                     "To browse again: swbrowse DIR, or swbrowse in the directory of the database.",
                     "swbrowse --help describes how the program is started;",
                     "F1 inside the browser lists its commands and keys.",
                     "",
                 });
}

void Browser::ShowInformationScreen() {
  ShowFinalLines(console_,
                 {
                     "This program is designed to Browse the database files for",
                     "the shortwave broadcast schedule (SWSKED and DXSHOWS).",
                     "",
                     "This program must reside in the same directory as the DBF & NDX",
                     "files to operate.",
                     "",
                     "It looks for SWSKED.DBF in the directory it was started on and found none.",
                     "The database consists of SWSKED.DBF and DXSHOWS.DBF with their",
                     "indexes TIMESKED.NDX, SWSKED.NDX, TIMEDX.NDX and DXSHOWS.NDX,",
                     "and, when present, UTC.MEM with a fixed offset from local time to UTC.",
                     "",
                     "swbrowse 1.0: the shortwave broadcast schedule browser and editor.",
                     "Start it as swbrowse DIR, or in the directory of the database;",
                     "swbrowse --help describes how the program is started.",
                 });
}

}  // namespace app
