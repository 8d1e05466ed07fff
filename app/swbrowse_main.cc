// swbrowse: browse and edit the shortwave schedule database in the current
// directory, or in the directory named on the command line.
#include <cstdio>
#include <memory>
#include <string>

#include "app/browser.h"
#include "console/file_directory.h"
#include "console/system.h"
#include "console/terminal.h"

namespace {

constexpr char kUsage[] = "usage: swbrowse [DIR | --help | --version]\n";

constexpr char kHelp[] =
    "usage: swbrowse [DIR | --help | --version]\n"
    "\n"
    "Browse and edit the shortwave broadcast schedule kept in DIR, or in the\n"
    "current directory: SWSKED.DBF and DXSHOWS.DBF with their indexes\n"
    "TIMESKED.NDX, SWSKED.NDX, TIMEDX.NDX and DXSHOWS.NDX. Needs a terminal of\n"
    "at least 80 x 25. Every change goes straight to the files.\n"
    "\n"
    "The UTC clock is the system's own; UTC.MEM, when present, holds a fixed\n"
    "hour offset from local time to UTC instead (swdb utc writes it).\n"
    "\n"
    "Environment: DBPOOL, DBHEAP and DBFILES size the table engine's block\n"
    "pool and its table of open files.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc == 2) {
    const std::string argument = argv[1];
    if (argument == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::puts("swbrowse 1.0");
      return 0;
    }
    if (argument.empty() || argument[0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    }
    // The database's directory becomes the current one: every file name is
    // then relative to it, as when swbrowse is started there.
    if (const int error = console::EnterDirectory(argument)) {
      std::fprintf(stderr, "swbrowse: %s: %s\n%s", argument.c_str(),
                   error == table::kAccessDenied ? "the directory cannot be read (access denied)"
                                                 : "no such directory",
                   kUsage);
      return 2;
    }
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
