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

constexpr char kUsage[] =
    "usage: swbrowse [--rig MODEL[:DEVICE]] [DIR]\n"
    "       swbrowse --help | --version\n";

constexpr char kHelp[] =
    "usage: swbrowse [--rig MODEL[:DEVICE]] [DIR]\n"
    "       swbrowse --help | --version\n"
    "\n"
    "Browse and edit the shortwave broadcast schedule kept in DIR, or in the\n"
    "current directory: SWSKED.DBF and DXSHOWS.DBF with their indexes\n"
    "TIMESKED.NDX, SWSKED.NDX, TIMEDX.NDX and DXSHOWS.NDX. Needs a terminal of\n"
    "at least 80 x 25. Every change goes straight to the files.\n"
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

int main(int argc, char** argv) {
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
    if (argument == "--rig" && i + 1 < argc && !rig_option) {
      rig_option = argv[++i];
    } else if (!argument.empty() && argument[0] != '-' && !directory) {
      directory = argument;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  std::string error;
  const std::optional<radio::RigChoice> rig =
      radio::ChooseRig(rig_option, system->EnvironmentValue("SWB_RIG"), error);
  if (!rig) {
    std::fprintf(stderr, "swbrowse: %s\n", error.c_str());
    return 2;
  }
  // The database's directory becomes the current one: every file name is
  // then relative to it, as when swbrowse is started there.
  if (directory) {
    if (const int status = console::EnterDirectory(*directory)) {
      std::fprintf(stderr, "swbrowse: %s: %s\n%s", directory->c_str(),
                   status == table::kAccessDenied ? "the directory cannot be read (access denied)"
                                                  : "no such directory",
                   kUsage);
      return 2;
    }
  }
  std::unique_ptr<console::Terminal> terminal = console::Terminal::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "swbrowse: %s\n", error.c_str());
    return 1;
  }
  // The receiver is opened on the first tune, not here.
  radio::Tuner tuner(radio::MakeReceiver(*rig), app::kFollowIntervalMillis);
  app::Browser browser(*terminal, *system, app::kDatabasePairs, &tuner);
  return browser.Run();
}
