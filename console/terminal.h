// The console on the controlling terminal (standard input and output): raw
// mode on the alternate screen, UTF-8 output of the CP437 cells, keys
// through the key decoder. The only code that touches termios, ioctl, poll
// and signals.
//
// Signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT only set a flag that
// StopRequested() (and for SIGHUP, HungUp()) reports, so that the program
// ends through its normal way out and closes its files; a second one, or a
// fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), restores the
// terminal and ends the process at once (a fatal signal then goes on to the
// handler found at Open). Signals the program was started to ignore stay
// ignored. SIGTSTP gives the terminal back
// while the program is stopped; SIGCONT and SIGWINCH repaint from the
// buffer. A terminal smaller than 80 x 25 shows a plain request for a
// larger window until it grows.
//
// ESCDELAY (milliseconds, default 100) is how long a lone Esc byte waits
// for the rest of a sequence before it is the Esc key.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/ansi_writer.h"
#include "console/console.h"
#include "console/key_input.h"

namespace console {

class Terminal final : public Console {
 public:
  // Takes over the terminal. nullptr, with error set, when standard input
  // or output is not a terminal, its mode cannot be set, or a Terminal is
  // already open in this process.
  static std::unique_ptr<Terminal> Open(std::string& error);
  ~Terminal() override;

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Between two waits ReadKey looks at the terminal once per tick of the
  // kernel's clock (a few milliseconds) and otherwise decodes what it has
  // already read; after a WaitForKey it looks unless the wait ran out
  // within the same tick with nothing to read.
  std::string ReadKey() override;
  void WaitForKey(int max_millis) override;
  void Beep() override;
  void Flush() override;
  bool StopRequested() override;
  bool HungUp() override;
  void Restore() override;
  void WriteAfterExit(const std::string& cp437_line) override;

 private:
  Terminal(int in_fd, int out_fd);

  // Reads what the terminal has sent, without waiting.
  void ReadInput();
  // Answers whether the window holds 80 x 25 cells, showing the request for
  // a larger window when it does not.
  bool CheckSize();
  void Send(const std::string& bytes);

  int in_fd_;
  int out_fd_;
  bool restored_ = false;
  bool hung_up_ = false;
  bool too_small_ = false;
  // What the terminal shows; nothing when that is not known (at the start,
  // after a resize or a stop), so that the next flush repaints all.
  std::optional<ShownScreen> shown_;
  // Bytes read but not yet taken as keys, with the Esc wait of ESCDELAY.
  KeyInput input_;
  // The clock tick at which ReadKey last looked at the terminal, and
  // whether a wait has come since (the next ReadKey then looks whatever the
  // tick).
  int64_t last_look_tick_ = -1;
  bool waited_ = false;
};

}  // namespace console
