/*
 * Keys and pauses share one queue: ReadKey takes a key from its front but leaves a pause there,
 * WaitForKey removes a pause but leaves a key, and either call on an empty queue sets the stop
 * flag.
 */
#include "console/memory_console.h"

namespace console {

void MemoryConsole::PushKey(const std::string& key_text) { script_.emplace_back(key_text); }

void MemoryConsole::PushText(const std::string& text) {
  for (char c : text) script_.emplace_back(std::string(1, c));
}

void MemoryConsole::PushPause() { script_.emplace_back(std::nullopt); }

std::string MemoryConsole::ReadKey() {
  if (script_.empty()) {
    stop_requested_ = true;
    return "";
  }
  if (!script_.front()) return "";
  std::string key = *script_.front();
  script_.pop_front();
  return key;
}

void MemoryConsole::WaitForKey(int max_millis) {
  waits_.push_back(max_millis);
  ++flushes_;
  if (script_.empty()) {
    stop_requested_ = true;
  } else if (!script_.front()) {
    // One wait uses up one pause, so two in a row take two waits.
    script_.pop_front();
  }
}

void MemoryConsole::WriteAfterExit(const std::string& cp437_line) {
  lines_after_exit_.push_back(cp437_line);
}

}  // namespace console
