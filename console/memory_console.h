// A console without a terminal, for tests: the screen stays in the cell
// buffer, keys come from a script, and beeps, flushes, waits and the lines
// written after exit are recorded.
//
// The script is a queue of keys and pauses. ReadKey hands out the keys in
// order; a pause answers "" (no key waiting) until the program waits with
// WaitForKey, which uses it up. So a test can model keys typed only once the
// program has gone idle, past loops that look at the keyboard without
// waiting. Once the script is used up and the program asks for more,
// StopRequested() is true, so that every run ends.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"

namespace console {

class MemoryConsole : public Console {
 public:
  // Appends one KeyText (from OrdinaryKey or ExtendedKey).
  void PushKey(const std::string& key_text);
  // Appends each byte of text as an ordinary key.
  void PushText(const std::string& text);
  // Appends a pause: no key is waiting until the program calls WaitForKey.
  void PushPause();
  // The script entries not yet used.
  size_t pending() const { return script_.size(); }

  // As a termination signal would: StopRequested() becomes true.
  void RequestStop() { stop_requested_ = true; }
  void SetHungUp() { hung_up_ = true; }

  std::string ReadKey() override;
  void WaitForKey(int max_millis) override;
  void Beep() override { ++beeps_; }
  void Flush() override { ++flushes_; }
  bool StopRequested() override { return stop_requested_; }
  bool HungUp() override { return hung_up_; }
  void Restore() override { ++restores_; }
  void WriteAfterExit(const std::string& cp437_line) override;

  int beeps() const { return beeps_; }
  int flushes() const { return flushes_; }
  int restores() const { return restores_; }
  // The max_millis of every WaitForKey call, in order.
  const std::vector<int>& waits() const { return waits_; }
  // The lines given to WriteAfterExit, as CP437 bytes.
  const std::vector<std::string>& lines_after_exit() const { return lines_after_exit_; }

  // Test views of the screen: the row's text as CP437 bytes (1-based), the
  // whole screen as 25 lines of UTF-8, and one cell's attribute.
  std::string RowText(int row) const { return screen_.RowText(row); }
  std::string ScreenText() const { return screen_.Text(); }
  uint8_t AttributeAt(int row, int column) const { return screen_.At(row, column).attribute; }

 private:
  // An entry of the script: a key, or a pause when empty.
  std::deque<std::optional<std::string>> script_;
  bool stop_requested_ = false;
  bool hung_up_ = false;
  int beeps_ = 0;
  int flushes_ = 0;
  int restores_ = 0;
  std::vector<int> waits_;
  std::vector<std::string> lines_after_exit_;
};

}  // namespace console
