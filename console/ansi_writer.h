// Turns screen contents into the bytes an ANSI (xterm-like) terminal needs
// to show them. Pure: it compares what the terminal shows with what it
// should show and answers one byte string that sends only the changed
// cells, a colour code only where the attribute changes, and the cursor.
//
// Colours: the DOS attribute byte holds the foreground in bits 0-3, the
// background in bits 4-6 and blink in bit 7. DOS numbers colours with blue
// in bit 0 and red in bit 2, ANSI the other way round, so the two bits are
// swapped here and only here. Foregrounds 8-15 are ANSI's bright colours
// (90-97); blink is SGR 5.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen_buffer.h"

namespace console {

struct CursorView {
  int row = 1;     // 1..kRows
  int column = 1;  // 1..kColumns
  bool visible = true;
  bool operator==(const CursorView&) const = default;
};

// What a terminal shows: the cells and the cursor.
struct ShownScreen {
  ScreenBuffer cells;
  CursorView cursor;
};

// The ANSI colour number (0-7) of a DOS colour number (0-7).
int AnsiColor(int dos_color);

// The SGR sequence that selects a DOS attribute, starting from the
// terminal's default rendition.
std::string SgrFor(uint8_t attribute);

// The bytes that take the terminal from `shown` to `next`. With shown ==
// nullptr the terminal's content is unknown: it is cleared and every cell
// is sent. Empty when nothing differs.
std::string RenderChanges(const ShownScreen* shown, const ShownScreen& next);
// The same for a terminal that is to show cells and cursor, comparing only
// the rows of rows with shown: the caller knows every other row of cells to
// be as shown holds it (ScreenBuffer::changed_rows), so that a flush after
// a change of the clock looks at one row, not 25. Ignored without shown.
std::string RenderChanges(const ShownScreen* shown, const ScreenBuffer& cells,
                          const CursorView& cursor, RowSet rows);

}  // namespace console
