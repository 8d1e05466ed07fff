// swbrowse: browse and edit the shortwave schedule database in the current
// directory, or in the directory named on the command line.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/browser.h"
#include "console/file_directory.h"
#include "console/system.h"
#include "console/terminal.h"
#include "radio/rig_choice.h"
#include "radio/tuner.h"

namespace {

// Goes to stderr with status 2 when an argument is refused, and again under the message for a
// directory that cannot be entered. It ends in its own newline, so callers add none.
constexpr char kUsage[] =
    "usage: swbrowse [--rig MODEL[:DEVICE]] [DIR]\n"
    "       swbrowse --help | --version\n";

// Goes to stdout with status 0. The first two lines repeat kUsage, so a change to the arguments
// belongs in both; the end-to-end test also looks for several of the key descriptions word for
// word.
constexpr char kHelp[] =
    "usage: swbrowse [--rig MODEL[:DEVICE]] [DIR]\n"
    "       swbrowse --help | --version\n"
    "\n"
    "Browse and edit the shortwave broadcast schedule kept in DIR, or in the\n"
    "current directory: SWSKED.DBF and DXSHOWS.DBF with their indexes\n"
    "TIMESKED.NDX, SWSKED.NDX, TIMEDX.NDX and DXSHOWS.NDX. Needs a terminal of\n"
    "at least 80 x 25. Every change goes straight to the files.\n"
    "\n"
    "Keys in the browse:\n"
    "  arrows, PgUp, PgDn      move; Ctrl+PgUp, Ctrl+PgDn scroll to either end\n"
    "  Tab, Shift+Tab, Enter   next and previous column\n"
    "  Ctrl+Left, Ctrl+Right   shift the view one column\n"
    "  typing                  edits the cursor cell; Ctrl+Y clears the field\n"
    "                          from the cursor to its end\n"
    "  F1 help menu            F2 the editing keys\n"
    "  F3 select records by an expression, e.g. START >= [0300]\n"
    "  F4 move a column        F5 default columns\n"
    "  F6 mark deleted or undelete\n"
    "  F7 find: the first record at or after what is typed, in the index's\n"
    "     order (by time 1430, by station voice of, by day Tue 1430)\n"
    "  F8 the cursor record to the top (on an empty row, or in F1's menu)\n"
    "  F9 on the air now (F9 again, F3 or F10 ends it)\n"
    "  F10 the next data-file/index pair\n"
    "  Ctrl+N a new record at the cursor, added when the cursor leaves it\n"
    "  Esc end the program; in a prompt, cancel it\n"
    "Row 2 shows the selection in force and how many records it holds.\n"
    "\n"
    "The UTC clock is the system's own; UTC.MEM, when present, holds a fixed\n"
    "hour offset from local time to UTC instead (swdb utc writes it).\n"
    "\n"
    "Ctrl+T tunes the receiver to the cursor record's frequency, Ctrl+F makes\n"
    "it follow the cursor. The receiver is a Hamlib model number and its\n"
    "device or host:port, from --rig or SWB_RIG (default 2:localhost:4532,\n"
    "rigctld on this machine).\n"
    "\n"
    "Environment: DBPOOL, DBHEAP and DBFILES size the table engine's block\n"
    "pool and its table of open files; SWB_RIG chooses the receiver.\n";

}  // namespace

// Exit status: 0 for help and version, 2 for a refused argument, receiver or directory, 1 when the
// terminal cannot be opened, otherwise what Browser::Run returns.
int main(int argc, char** argv) {
  // Answered only as the sole argument; "--help extra" falls through to the loop, which refuses it
  // for its leading dash.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::puts("swbrowse 1.0");
    return 0;
  }
  std::optional<std::string> rig_option;
  std::optional<std::string> directory;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A --rig with no value after it, or a second one as in "--rig 1 --rig 2", fails this test and
    // ends at the usage text. The value is taken as it stands, even with a leading dash, and is
    // judged by ChooseRig.
    if (argument == "--rig" && i + 1 < argc && !rig_option) {
      rig_option = argv[++i];
    } else if (!argument.empty() && argument[0] != '-' && !directory) {
      // One directory at most, so "dir1 dir2" is refused, as is an empty argument. A name that
      // begins with a dash has to be given as ./-name.
      directory = argument;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  std::string error;
  // Checked before the directory and the terminal, so an SWB_RIG such as "tcp:4532" stops the
  // program even if no tune would ever be asked for.
  const std::optional<radio::RigChoice> rig =
      radio::ChooseRig(rig_option, system->EnvironmentValue("SWB_RIG"), error);
  if (!rig) {
    std::fprintf(stderr, "swbrowse: %s\n", error.c_str());
    return 2;
  }
  // The database's directory becomes the current one: every file name is
  // then relative to it, as when swbrowse is started there.
  if (directory) {
    // Zero means entered. Statuses other than kAccessDenied share one message, so /dev/null is
    // also reported as no such directory.
    if (const int status = console::EnterDirectory(*directory)) {
      std::fprintf(stderr, "swbrowse: %s: %s\n%s", directory->c_str(),
                   status == table::kAccessDenied ? "the directory cannot be read (access denied)"
                                                  : "no such directory",
                   kUsage);
      return 2;
    }
  }
  // Opened after every check on the arguments, so the refusals above print to an untouched screen.
  std::unique_ptr<console::Terminal> terminal = console::Terminal::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "swbrowse: %s\n", error.c_str());
    return 1;
  }
  // The receiver is opened on the first tune, not here.
  radio::Tuner tuner(radio::MakeReceiver(*rig), app::kFollowIntervalMillis);
  // Works on the terminal, system and tuner that main owns; declared last, it is destroyed before
  // them.
  app::Browser browser(*terminal, *system, app::kDatabasePairs, &tuner);
  return browser.Run();
}
