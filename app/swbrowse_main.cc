// swbrowse: browse and edit the shortwave schedule database in the current
// directory.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/browser.h"
#include "console/system.h"
#include "console/terminal.h"
#include "radio/rig_choice.h"
#include "radio/tuner.h"

namespace {

constexpr char kUsage[] = "usage: swbrowse [--rig MODEL[:DEVICE] | --help | --version]\n";

constexpr char kHelp[] =
    "usage: swbrowse [--rig MODEL[:DEVICE] | --help | --version]\n"
    "\n"
    "Browse and edit the shortwave broadcast schedule kept in the current\n"
    "directory: SWSKED.DBF and DXSHOWS.DBF with their indexes TIMESKED.NDX,\n"
    "SWSKED.NDX, TIMEDX.NDX and DXSHOWS.NDX, and UTC.MEM holding the hour\n"
    "offset from local time to UTC. Needs a terminal of at least 80 x 25.\n"
    "\n"
    "F10 steps through the four data-file/index pairs, F1 shows the help\n"
    "menu, Esc ends the program. Changes go straight to the files.\n"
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
  std::optional<std::string> rig_option;
  if (argc > 1) {
    const std::string argument = argv[1];
    if (argc == 2 && argument == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argc == 2 && argument == "--version") {
      std::puts("swbrowse 1.0");
      return 0;
    }
    if (argc != 3 || argument != "--rig") {
      std::fputs(kUsage, stderr);
      return 2;
    }
    rig_option = argv[2];
  }
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  std::string error;
  const std::optional<radio::RigChoice> rig =
      radio::ChooseRig(rig_option, system->EnvironmentValue("SWB_RIG"), error);
  if (!rig) {
    std::fprintf(stderr, "swbrowse: %s\n", error.c_str());
    return 2;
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
