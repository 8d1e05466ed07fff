// The text console, keyboard and clock the browser draws on and reads from.
// Drawing goes into an 80 x 25 cell buffer shared by every implementation;
// the terminal sends the changed cells when it flushes, the memory console
// keeps them for tests to read.
//
// Keys come back as KeyText: "" when none is waiting, one character for an
// ordinary key, or "\0" followed by the scan code for an extended key:
//   ordinary: 8 Backspace, 9 Tab, 10 Ctrl+Enter, 13 Enter, 27 Esc,
//             32-254 text (CP437)
//   extended: 15 Shift+Tab, 59-64 F1-F6, 66 F8, 68 F10, 71 Home, 72 Up,
//             73 PgUp, 75 Left, 77 Right, 79 End, 80 Down, 81 PgDn, 82 Ins,
//             83 Del, 115 Ctrl+Left, 116 Ctrl+Right, 118 Ctrl+PgDn,
//             132 Ctrl+PgUp
#pragma once

#include <cstdint>
#include <string>

#include "console/screen_buffer.h"

namespace console {

enum class ScrollDirection { kUp, kDown };

class Console {
 public:
  virtual ~Console() = default;

  // Whole screen blank in the current background, cursor at 1,1.
  void ClearScreen();
  // foreground 0..31 (16..31 blinking), background 0..7.
  void SetColor(int foreground, int background);
  // Moves the cursor (clamped to the screen); the second form also hides (0) or shows (1) it.
  void Locate(int row, int column);
  void Locate(int row, int column, int cursor_flag);
  // Text at the cursor in the current colours, cursor after it. Every byte
  // is one character: control codes show as their CP437 glyphs. With
  // line_end the cursor goes to column 1 of the next row; exactly 80
  // characters and a line end advance one row only. Text reaching column 80
  // goes on at column 1 of the next row; printing never scrolls the screen,
  // below row 25 the cursor stays on row 25.
  void Print(const std::string& text, bool line_end);
  // Text straight into the screen; the cursor is neither moved nor shown.
  // Text past column 80 goes on at column 1 of the next row; text past
  // row 25 is dropped.
  void PrintAt(int column, int row, uint8_t attribute, const std::string& text);
  // Moves the rectangle (clipped to the screen) by lines rows; uncovered
  // rows, or the whole rectangle when lines is 0 or more than its height,
  // become blanks with attribute 0x17. The cursor does not move.
  void ScrollRect(int top, int left, int bottom, int right, int lines, ScrollDirection direction);

  // Never waits: "" when no key is ready (a lone Esc that may still begin a
  // sequence is held back until its short wait has passed).
  virtual std::string ReadKey() = 0;
  // Flushes, then blocks until input may be ready, a stop is requested, or
  // max_millis have passed. Never spins.
  virtual void WaitForKey(int max_millis) = 0;
  virtual void Beep() = 0;
  // Sends what changed on the screen since the last flush.
  virtual void Flush() = 0;
  // A termination signal arrived (or the memory console's keys ran out):
  // the program should end through its normal way out.
  virtual bool StopRequested() = 0;
  // The terminal went away (SIGHUP): nothing more can be shown.
  virtual bool HungUp() = 0;
  // Leaves the full screen, restoring the terminal as it was found; lines
  // printed afterwards with WriteAfterExit stand on the normal screen.
  virtual void Restore() = 0;
  virtual void WriteAfterExit(const std::string& cp437_line) = 0;

  const ScreenBuffer& screen() const { return screen_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  bool cursor_visible() const { return cursor_visible_; }
  uint8_t current_attribute() const { return attribute_; }

 protected:
  ScreenBuffer screen_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = true;
  uint8_t attribute_ = 0x07;

 private:
  void NextRow();

  // The last character printed filled column 80 and moved the cursor to
  // the next row; a line end right after it adds no second row.
  bool wrapped_ = false;
};

}  // namespace console
