#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"

namespace console {
namespace {

// Entering: the alternate screen, no automatic wrap at the right edge (so a
// cell in column 80 never moves the terminal's cursor), cursor hidden.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
// Leaving: default colours, cursor shown, wrap on, back to the main screen.
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr char kTooSmallMessage[] =
    "\x1b[0m\x1b[2J\x1b[H\x1b[?7hPlease make the window at least 80 columns wide and 25 rows "
    "high.\x1b[?7l";

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What the signal handlers need. There is one terminal per process, and a
// handler can reach only what is static; the handlers touch nothing but
// these fields and async-signal-safe calls.
struct SignalState {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t stops = 0;  // termination signals received
  volatile sig_atomic_t hung_up = 0;
  volatile sig_atomic_t repaint = 0;  // resized or continued
  int tty_fd = -1;
  int wake_read = -1;  // a byte arrives here whenever a handler ran
  int wake_write = -1;
  struct termios saved {};  // the mode as found
  struct termios raw {};
  struct sigaction previous[NSIG] {};
};

SignalState g_signals;

void WriteRaw(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(g_signals.tty_fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void Wake() {
  const char byte = 0;
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = write(g_signals.wake_write, &byte, 1);
}

// Gives the terminal back as it was found; async-signal-safe.
void EmergencyRestore() {
  if (!g_signals.active) return;
  WriteRaw(kLeaveSequence, sizeof kLeaveSequence - 1);
  tcsetattr(g_signals.tty_fd, TCSANOW, &g_signals.saved);
}

void EnterFullScreen() {
  tcsetattr(g_signals.tty_fd, TCSANOW, &g_signals.raw);
  WriteRaw(kEnterSequence, sizeof kEnterSequence - 1);
}

// Delivers sig again from inside its own handler, where it is blocked, to
// whatever action is now installed for it.
void UnblockAndRaise(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Ends the process by sig (or, for SIGTSTP, stops it) as if no handler
// were installed.
void RaiseDefault(int sig) {
  signal(sig, SIG_DFL);
  UnblockAndRaise(sig);
}

// Asks the main loop to draw the whole screen again.
void RequestRepaint() {
  g_signals.repaint = 1;
  Wake();
}

void OnTermination(int sig) {
  const int saved_errno = errno;
  if (sig == SIGHUP) g_signals.hung_up = 1;
  if (g_signals.stops > 0) {
    // The program did not end on the first signal: end it now.
    EmergencyRestore();
    RaiseDefault(sig);
  }
  g_signals.stops = g_signals.stops + 1;
  Wake();
  errno = saved_errno;
}

// A fatal signal goes on to the handler that was there before (a
// sanitizer's report, or the default action) once the terminal is back.
void OnFatal(int sig) {
  EmergencyRestore();
  struct sigaction previous = g_signals.previous[sig];
  if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  sigaction(sig, &previous, nullptr);
  UnblockAndRaise(sig);
}

void OnStop(int) {
  const int saved_errno = errno;
  EmergencyRestore();
  RaiseDefault(SIGTSTP);
  // Here again once continued.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  EnterFullScreen();
  RequestRepaint();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Stopped from outside (SIGSTOP), the shell may have changed the mode.
  EnterFullScreen();
  RequestRepaint();
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  RequestRepaint();
  errno = saved_errno;
}

// Installs handler for sig, keeping the action found in previous. A signal
// the program was started to ignore (nohup, a background job) stays ignored
// when keep_ignored is set.
void Install(int sig, void (*handler)(int), int flags, bool keep_ignored) {
  sigaction(sig, nullptr, &g_signals.previous[sig]);
  if (keep_ignored && g_signals.previous[sig].sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void InstallHandlers() {
  for (int sig : kTerminationSignals) Install(sig, OnTermination, 0, true);
  for (int sig : kFatalSignals) Install(sig, OnFatal, SA_RESETHAND, false);
  Install(SIGTSTP, OnStop, 0, true);
  Install(SIGCONT, OnContinue, 0, false);
  Install(SIGWINCH, OnResize, 0, false);
}

void RestoreHandlers() {
  for (int sig : kTerminationSignals) sigaction(sig, &g_signals.previous[sig], nullptr);
  for (int sig : kFatalSignals) sigaction(sig, &g_signals.previous[sig], nullptr);
  for (int sig : kOtherSignals) sigaction(sig, &g_signals.previous[sig], nullptr);
}

int64_t NowMillis() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The monotonic clock as of the kernel's last tick (every 1 to 10 ms): a
// few nanoseconds to read, where the exact clock takes some thirty.
int64_t TickMillis() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void DrainWakeups() {
  char buffer[64];
  while (read(g_signals.wake_read, buffer, sizeof buffer) > 0) {
  }
}

// Writes all bytes to fd; false when the terminal refuses them (EIO once it
// has hung up).
bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd out {
        fd, POLLOUT, 0
      };
      poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string& error) {
  if (g_signals.active) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    error = std::string("cannot read the terminal mode: ") + std::strerror(errno);
    return nullptr;
  }
  struct termios raw = saved;
  // Bytes as typed: no echo, no line editing, no CR/LF translation, no
  // flow control. Signals from the keyboard (Ctrl+C, Ctrl+Z) stay on.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    error = std::string("cannot set the terminal mode: ") + std::strerror(errno);
    close(wake[0]);
    close(wake[1]);
    return nullptr;
  }
  g_signals.stops = 0;
  g_signals.hung_up = 0;
  g_signals.repaint = 0;
  g_signals.tty_fd = STDOUT_FILENO;
  g_signals.wake_read = wake[0];
  g_signals.wake_write = wake[1];
  g_signals.saved = saved;
  g_signals.raw = raw;
  g_signals.active = 1;
  InstallHandlers();
  WriteRaw(kEnterSequence, sizeof kEnterSequence - 1);
  std::unique_ptr<Terminal> terminal(new Terminal(STDIN_FILENO, STDOUT_FILENO));
  terminal->CheckSize();
  return terminal;
}

Terminal::Terminal(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), input_(EscWaitFromEnvironment(std::getenv("ESCDELAY"))) {}

Terminal::~Terminal() { Restore(); }

void Terminal::Send(const std::string& bytes) {
  if (restored_ || HungUp()) return;
  if (!WriteAll(out_fd_, bytes)) hung_up_ = true;
}

bool Terminal::CheckSize() {
  struct winsize size {};
  // A terminal that reports no size (0 x 0, as serial lines do) is taken
  // to be large enough.
  const bool small = ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
                     (size.ws_col < kColumns || size.ws_row < kRows);
  if (small && !too_small_) Send(kTooSmallMessage);
  if (small != too_small_) shown_.reset();
  too_small_ = small;
  return !small;
}

void Terminal::Flush() {
  if (restored_ || HungUp()) return;
  if (g_signals.repaint) {
    g_signals.repaint = 0;
    shown_.reset();
    too_small_ = false;
    if (!CheckSize()) return;
  }
  if (too_small_) return;
  const CursorView cursor{cursor_row_, cursor_column_, cursor_visible_};
  const RowSet rows = screen_.changed_rows();
  const std::string bytes = RenderChanges(shown_ ? &*shown_ : nullptr, screen_, cursor, rows);
  // Everything in one write, so the screen never shows half a change.
  if (!bytes.empty()) Send(bytes);
  // The rows not written since the last flush are shown as they are.
  if (shown_) {
    shown_->cells.CopyRows(screen_, rows);
    shown_->cursor = cursor;
  } else {
    shown_ = ShownScreen{screen_, cursor};
  }
  screen_.ClearChangedRows();
}

void Terminal::ReadInput() {
  struct pollfd in {
    in_fd_, POLLIN, 0
  };
  if (poll(&in, 1, 0) <= 0) return;
  if (in.revents & POLLIN) {
    char buffer[4096];
    const ssize_t n = read(in_fd_, buffer, sizeof buffer);
    if (n > 0) {
      input_.Add(std::string_view(buffer, static_cast<size_t>(n)), NowMillis());
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    hung_up_ = true;
  } else if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    hung_up_ = true;
  }
}

std::string Terminal::ReadKey() {
  if (restored_) return "";
  // A resize decides whether the screen can be shown before a key is taken.
  if (g_signals.repaint) Flush();
  // Looking at the terminal is a poll() system call, and the continuous
  // scrolls ask for a key between every two records: between two waits
  // ReadKey looks once per clock tick, so a key typed meanwhile is taken
  // within a few milliseconds.
  const int64_t tick = TickMillis();
  if (waited_ || tick != last_look_tick_) {
    ReadInput();
    last_look_tick_ = tick;
    waited_ = false;
  }
  while (!input_.empty()) {
    const DecodeResult r = input_.Next(NowMillis());
    if (r.kind == DecodeKind::kNeedMore) return "";
    // While the window is too small the screen is not shown, and a key
    // would edit or move unseen: such keys are dropped. Esc still comes,
    // the one way out the user can take without seeing the screen.
    if (r.kind == DecodeKind::kKey && (!too_small_ || r.key == "\x1b")) return r.key;
  }
  return "";
}

void Terminal::WaitForKey(int max_millis) {
  Flush();
  waited_ = true;
  if (restored_ || StopRequested()) return;
  int timeout = std::max(max_millis, 0);
  if (!input_.empty()) {
    // Bytes that may begin a sequence settle once the terminal is quiet.
    const int64_t settle = input_.SettleMillis() - NowMillis();
    timeout = static_cast<int>(std::clamp<int64_t>(settle, 0, timeout));
  }
  struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_signals.wake_read, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout);
  if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakeups();
  if (ready == 0) {
    // The wait ran out with nothing to read: it was this tick's look, and
    // the clock's wake-up costs no second poll.
    waited_ = false;
    last_look_tick_ = TickMillis();
  }
}

void Terminal::Beep() { Send("\a"); }

bool Terminal::StopRequested() { return g_signals.stops > 0 || HungUp(); }

bool Terminal::HungUp() { return hung_up_ || g_signals.hung_up; }

void Terminal::Restore() {
  if (restored_) return;
  // After SIGHUP the terminal may still be there (the signal can come from
  // kill): try to leave the full screen all the same.
  if (!hung_up_) WriteAll(out_fd_, kLeaveSequence);
  restored_ = true;
  tcsetattr(in_fd_, TCSADRAIN, &g_signals.saved);
  RestoreHandlers();
  g_signals.active = 0;
  close(g_signals.wake_read);
  close(g_signals.wake_write);
  g_signals.wake_read = -1;
  g_signals.wake_write = -1;
}

void Terminal::WriteAfterExit(const std::string& cp437_line) {
  Restore();
  if (hung_up_) return;
  // The mode as found decides whether the terminal turns "\n" into CR LF.
  const bool adds_cr = (g_signals.saved.c_oflag & OPOST) && (g_signals.saved.c_oflag & ONLCR);
  WriteAll(out_fd_, Cp437TextToUtf8(cp437_line) + (adds_cr ? "\n" : "\r\n"));
}

}  // namespace console
