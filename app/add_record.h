// Ctrl+N Add a record: a blank new row opens at the cursor, the rows below
// moving down one. When the cursor leaves it with something typed, the
// record is appended (with every index entry, through the database layer,
// all or nothing) under the same checks as any edit: a refused key holds
// the cursor on it. The window then shows it in index order, the cursor
// on it before the key that left the row moves on. Left without anything
// typed, the row is dropped and nothing is written. Shifting the columns
// does not leave the row.
#pragma once

#include <string>

#include "app/record_window.h"

namespace app {

// The ExitProgram argument for a new record that Esc gives up.
constexpr double kUnwrittenNewRecord = -1;

struct NewRow {
  bool open = false;     // the cursor row is the new row
  std::string blank;     // the blank record image it started as
  WindowRow pushed_out;  // the window's row 16 it pushed out
  // Just dropped: the cursor row now holds the record that followed the
  // new row, which a Down has thereby reached. Cleared by EnterRecord.
  bool dropped = false;
};

}  // namespace app
