// A small program on the terminal console, run by the terminal tests inside
// a pseudo-terminal. It draws a fixed screen, then shows every key it reads
// as hex bytes on row 2 until "q" or a stop request, and writes one line
// after leaving the full screen. Started with "stubborn" it ignores stop
// requests, so that only a second signal can end it; "A" makes it abort, as
// a fatal error would. Started with "busy" it never waits for a key: it only
// asks for one and flushes, as the continuous scrolls do.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/terminal.h"

int main(int argc, char** argv) {
  const bool stubborn = argc > 1 && std::string(argv[1]) == "stubborn";
  const bool busy = argc > 1 && std::string(argv[1]) == "busy";
  std::string error;
  std::unique_ptr<console::Terminal> term = console::Terminal::Open(error);
  if (!term) {
    std::fprintf(stderr, "terminal_probe: %s\n", error.c_str());
    return 2;
  }
  term->SetColor(7, 1);
  term->ClearScreen();
  term->SetColor(15, 1);
  term->Locate(1, 1, 0);
  term->Print("PROBE \xC9\xCD\xBB \x84\xB0", false);
  term->PrintAt(64, 3, 0x1F, "12:34:56");
  std::string shown = "KEYS";
  while (true) {
    const std::string key = term->ReadKey();
    if (key == "q") break;
    if (key == "A") std::abort();
    if (!key.empty()) {
      shown += ' ';
      for (char c : key) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        shown += hex;
      }
      term->PrintAt(1, 2, 0x17, shown);
      if (key == "b") term->Beep();
      continue;
    }
    if (term->StopRequested() && !stubborn) break;
    if (busy) {
      term->Flush();
    } else {
      term->WaitForKey(1000);
    }
  }
  term->Restore();
  term->WriteAfterExit("probe done \x84");
  return 0;
}
