// swbrowse: browse and edit the shortwave schedule database in the current
// directory.
#include <cstdio>
#include <memory>
#include <string>

#include "app/browser.h"
#include "console/system.h"
#include "console/terminal.h"

namespace {

constexpr char kHelp[] =
    "usage: swbrowse [--help | --version]\n"
    "\n"
    "Browse and edit the shortwave broadcast schedule kept in the current\n"
    "directory: SWSKED.DBF and DXSHOWS.DBF with their indexes TIMESKED.NDX,\n"
    "SWSKED.NDX, TIMEDX.NDX and DXSHOWS.NDX, and UTC.MEM holding the hour\n"
    "offset from local time to UTC. Needs a terminal of at least 80 x 25.\n"
    "\n"
    "F10 steps through the four data-file/index pairs, F1 shows the help\n"
    "menu, Esc ends the program. Changes go straight to the files.\n"
    "\n"
    "Environment: DBPOOL, DBHEAP and DBFILES size the table engine's block\n"
    "pool and its table of open files.\n";

}  // namespace

int main(int argc, char** argv) {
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
    std::fputs("usage: swbrowse [--help | --version]\n", stderr);
    return 2;
  }
  std::string error;
  std::unique_ptr<console::Terminal> terminal = console::Terminal::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "swbrowse: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  app::Browser browser(*terminal, *system);
  return browser.Run();
}
