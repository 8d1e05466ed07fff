// The ways out of the program: closing the files, the exit screen and the
// information screen shown when the database is missing. Both screens are
// drawn, then the full screen is left and their lines are printed again on
// the terminal's normal screen, so that they stay above the shell prompt.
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
  if (data_handle_ > 0) {
    tables_.CloseDataFile(data_handle_, status_code_, table::kCloseStopOnHeaderFailure);
    if (status_code_ != 0) ShowError(status_code_);
  }
  if (index_handle_ > 0) {
    tables_.CloseIndex(index_handle_, status_code_);
    if (status_code_ != 0) ShowError(status_code_);
  }
  for (OtherIndex& other : other_indexes_) {
    tables_.CloseIndex(other.handle, status_code_);
    if (status_code_ != 0) ShowError(status_code_);
  }
  other_indexes_.clear();
  data_handle_ = 0;
  index_handle_ = 0;
}

void Browser::ExitProgram() {
  if (ended_) return;
  CloseFiles();
  ended_ = true;
  console_.SetColor(7, 0);
  ShowFinalLines(console_, {
                               "Browse SW Database",
                               "swbrowse 1.0: the shortwave broadcast schedule browser and editor.",
                               "",
                               "Every change was written to the database files as it was made.",
                               "To browse again, start swbrowse in the directory of the database.",
                               "swbrowse --help describes how the program is started;",
                               "F1 inside the browser lists its commands and keys.",
                               "",
                           });
}

void Browser::ShowInformationScreen() {
  ShowFinalLines(console_, {
                               "This program is designed to Browse the database files for",
                               "the shortwave broadcast schedule (SWSKED and DXSHOWS).",
                               "",
                               "This program must reside in the same directory as the DBF & NDX",
                               "files to operate.",
                               "",
                               "It looks for SWSKED.DBF in the current directory and found none.",
                               "The database consists of SWSKED.DBF and DXSHOWS.DBF with their",
                               "indexes TIMESKED.NDX, SWSKED.NDX, TIMEDX.NDX and DXSHOWS.NDX,",
                               "and UTC.MEM holding the hour offset from local time to UTC.",
                               "",
                               "swbrowse 1.0: the shortwave broadcast schedule browser and editor.",
                               "Change to the directory of the database and start it again;",
                               "swbrowse --help describes how the program is started.",
                           });
}

}  // namespace app
