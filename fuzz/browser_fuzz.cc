// The browser started in a directory whose SWSKED.DBF, TIMESKED.NDX and
// SWSKED.NDX are arbitrary bytes (the input starts with the lengths of the
// first two, two bytes each, little-endian; the third is the rest), driven
// by a fixed script of keys that moves, pages, scrolls to both ends, edits
// (so that the write-back works on both indexes), marks a record, selects,
// finds, selects what is on the air, adds records and switches pairs. Whatever the files hold, the session must end through
// its normal way out, without a crash or a hang.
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
  // A key edit first: the write-back moves the record's entry.
  console.PushText("0");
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
  // Find, on the air now and back, a record added and a blank one dropped.
  console.PushKey(ExtendedKey(console::kF7));
  console.PushText("1 A");
  console.PushKey(OrdinaryKey(console::kEnter));
  console.PushKey(ExtendedKey(console::kF9));
  console.PushKey(ExtendedKey(console::kDown));
  console.PushKey(ExtendedKey(console::kF9));
  console.PushKey(OrdinaryKey(console::kCtrlN));
  console.PushText("7");
  console.PushKey(OrdinaryKey(console::kCtrlY));
  console.PushText("0815");
  console.PushKey(ExtendedKey(console::kDown));
  console.PushKey(OrdinaryKey(console::kCtrlN));
  console.PushKey(ExtendedKey(console::kUp));
  console.PushKey(ExtendedKey(console::kF10));
  console.PushKey(ExtendedKey(console::kDown));
  console.PushKey(ExtendedKey(console::kF10));
  console.PushKey(ExtendedKey(console::kCtrlPgDn));
  console.PushText("9");
  console.PushKey(ExtendedKey(console::kUp));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + 4;
  size_t left = size - 4;
  const size_t data_length = std::min<size_t>(data[0] | data[1] << 8, left);
  const size_t index_length = std::min<size_t>(data[2] | data[3] << 8, left - data_length);
  fuzz::MemorySystem system;
  system.SetFile("SWSKED.DBF", std::string(bytes, data_length));
  system.SetFile("TIMESKED.NDX", std::string(bytes + data_length, index_length));
  system.SetFile("SWSKED.NDX", std::string(bytes + data_length + index_length,
                                           left - data_length - index_length));
  console::MemoryConsole console;
  PushScript(console);
  app::Browser browser(console, system);
  Require(browser.Run() == 0);
  Require(console.restores() == 1);
  return 0;
}
