// The browser started in a directory whose SWSKED.DBF and TIMESKED.NDX are
// arbitrary bytes (the first two input bytes give the data file's length,
// little-endian; the rest after it is the index), driven by a fixed script
// of keys that moves, pages, scrolls to both ends, edits, marks a record,
// selects and switches pairs. Whatever the files hold,
// the session must end through its normal way out, without a crash or a
// hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/browser.h"
#include "console/keys.h"
#include "console/memory_console.h"
#include "fuzz/memory_system.h"
#include "fuzz/require.h"

namespace {

void PushScript(console::MemoryConsole& console) {
  using console::ExtendedKey;
  using console::OrdinaryKey;
  for (const uint8_t scan : {console::kDown, console::kPgDn, console::kCtrlPgDn, console::kUp,
                             console::kCtrlPgUp, console::kRight, console::kDown}) {
    console.PushKey(ExtendedKey(scan));
  }
  console.PushText("12");
  console.PushKey(ExtendedKey(console::kDown));
  console.PushKey(ExtendedKey(console::kF6));
  console.PushKey(ExtendedKey(console::kPgDn));
  console.PushKey(ExtendedKey(console::kF3));
  console.PushText("START >= [1]");
  console.PushKey(OrdinaryKey(console::kEnter));
  console.PushKey(ExtendedKey(console::kCtrlPgDn));
  console.PushKey(ExtendedKey(console::kF10));
  console.PushKey(ExtendedKey(console::kDown));
  console.PushKey(ExtendedKey(console::kF10));
  console.PushKey(ExtendedKey(console::kCtrlPgDn));
  console.PushText("9");
  console.PushKey(ExtendedKey(console::kUp));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t data_length = std::min<size_t>(data[0] | data[1] << 8, size - 2);
  const char* bytes = reinterpret_cast<const char*>(data) + 2;
  fuzz::MemorySystem system;
  system.SetFile("SWSKED.DBF", std::string(bytes, data_length));
  system.SetFile("TIMESKED.NDX", std::string(bytes + data_length, size - 2 - data_length));
  console::MemoryConsole console;
  PushScript(console);
  app::Browser browser(console, system);
  Require(browser.Run() == 0);
  Require(console.restores() == 1);
  return 0;
}
