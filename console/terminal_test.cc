#include "console/terminal.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "console/terminal_test_util.h"

namespace console {
namespace {

using testing_terminal::ModelTerminal;

constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

int64_t Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The mode a fresh pseudo-terminal starts in (cooked, with echo).
struct termios CookedMode() {
  int master, slave;
  struct termios mode {};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &mode);
    close(slave);
    close(master);
  }
  return mode;
}

bool SameMode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// The probe program running in a pseudo-terminal of the given size.
class Probe {
 public:
  // ignored: a signal the probe is started to ignore, or 0; escdelay: its
  // ESCDELAY, or nullptr for none.
  Probe(const char* mode, int columns, int rows, int ignored = 0, const char* escdelay = nullptr)
      : start_mode_(CookedMode()) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    struct termios mode_copy = start_mode_;
    pid_ = forkpty(&master_, nullptr, &mode_copy, &size);
    if (pid_ == 0) {
      if (ignored) signal(ignored, SIG_IGN);
      if (escdelay) {
        setenv("ESCDELAY", escdelay, 1);
      } else {
        unsetenv("ESCDELAY");
      }
      const std::string path = std::string(SWB_BINARY_DIR) + "/bin/terminal_probe";
      execl(path.c_str(), path.c_str(), mode, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Probe() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }
  const struct termios& start_mode() const { return start_mode_; }
  const std::string& output() const { return output_; }

  // Reads output until pred holds for the screen drawn so far (true), or
  // for up to timeout_millis (false).
  bool WaitFor(const std::function<bool(const ModelTerminal&)>& pred, int timeout_millis = 5000) {
    const int64_t deadline = Now() + timeout_millis;
    while (true) {
      ModelTerminal model;
      if (model.Feed(output_) && pred(model)) return true;
      const int64_t left = deadline - Now();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads output until text appears in it at or after from.
  bool WaitForOutput(const std::string& text, size_t from) {
    const int64_t deadline = Now() + 5000;
    while (output_.find(text, from) == std::string::npos) {
      const int64_t left = deadline - Now();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
    return true;
  }

  struct termios CurrentMode() const {
    struct termios mode {};
    tcgetattr(master_, &mode);
    return mode;
  }

  void Resize(int columns, int rows) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  void Signal(int sig) { kill(pid_, sig); }

  void SetMode(const struct termios& mode) { tcsetattr(master_, TCSANOW, &mode); }

  bool WaitStopped() {
    int status = 0;
    return waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }

  // Reads everything up to the end of the program, then its wait status.
  int WaitForExit() {
    while (ReadSome(5000)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return status;
  }

 private:
  // False at the end of the output or when nothing came in time.
  bool ReadSome(int timeout_millis) {
    struct pollfd p {
      master_, POLLIN, 0
    };
    if (poll(&p, 1, timeout_millis) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has closed the terminal
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  struct termios start_mode_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string output_;
};

bool ShowsProbeScreen(const ModelTerminal& t) {
  return t.screen().cells.RowText(1).starts_with("PROBE \xC9\xCD\xBB \x84\xB0") &&
         t.screen().cells.RowText(3).substr(63, 8) == "12:34:56";
}

std::function<bool(const ModelTerminal&)> KeysShown(const std::string& keys) {
  return [keys](const ModelTerminal& t) {
    return t.screen().cells.RowText(2).starts_with("KEYS" + keys + " ");
  };
}

TEST(TerminalTest, OpenRefusesWhenThereIsNoTerminal) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "run on a terminal";
  std::string error;
  EXPECT_EQ(Terminal::Open(error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(TerminalTest, DrawsTheScreenDecodesKeysAndRestoresTheModeOnExit) {
  Probe probe("normal", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen)) << testing::PrintToString(probe.output());
  ASSERT_TRUE(probe.WaitFor([](const ModelTerminal& t) {
    return t.alternate_screen() && t.screen().cells.At(1, 1).attribute == 0x1F &&
           t.screen().cells.At(1, 20) == (Cell{' ', 0x17}) &&
           t.screen().cells.At(3, 64).attribute == 0x1F && !t.cursor().visible;
  }));
  const struct termios raw = probe.CurrentMode();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "raw mode while running";

  probe.Send("\x1b[A");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 0048")));
  // An unknown sequence leaves nothing behind; the key after it comes.
  probe.Send("\x1b[99~x");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 0048 78")));
  // A lone Esc arrives once its wait has passed.
  probe.Send("\x1b");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 0048 78 1B")));
  // ← has the glyph of code 27 and is dropped; ä becomes 0x84.
  probe.Send("\xe2\x86\x90\xc3\xa4\x7f");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 0048 78 1B 84 08")));
  probe.Send("b");
  EXPECT_TRUE(probe.WaitFor([](const ModelTerminal& t) { return t.bells() == 1; }));
  probe.Send("q");

  const int status = probe.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SameMode(probe.CurrentMode(), probe.start_mode()));
  const std::string& out = probe.output();
  const size_t leave = out.rfind(kLeave);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_EQ(out.substr(leave + sizeof kLeave - 1), "probe done \xc3\xa4\r\n");
}

// The continuous scrolls ask for a key between records without waiting:
// keys still come, a lone Esc too once its wait has passed.
TEST(TerminalTest, KeysComeToALoopThatNeverWaits) {
  Probe probe("busy", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen)) << testing::PrintToString(probe.output());
  probe.Send("\x1b[1;5D");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 0073")));
  probe.Send("x");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 0073 78")));
  probe.Send("\x1b");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 0073 78 1B")));
  probe.Send("q");
  const int status = probe.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The keys the probe shows once x, sent last, has come.
std::string KeysBeforeX(Probe& probe) {
  probe.Send("x");
  std::string keys;
  probe.WaitFor([&keys](const ModelTerminal& t) {
    keys = t.screen().cells.RowText(2);
    keys.erase(keys.find_last_not_of(' ') + 1);
    return keys.ends_with(" 78");
  });
  return keys;
}

// A remote link holds back the tail of F5 ("ESC [ 1", then "5~"): at the
// default wait of 100 ms the tail is dropped (or, read in time, the whole
// is F5), never typed; with ESCDELAY=1000 the wait takes in the tail.
TEST(TerminalTest, ASequenceSplitByASlowLinkTypesNothing) {
  static const struct {
    const char* escdelay;
    int gap_millis;
    bool f5;  // the whole sequence must come as F5
  } kCases[] = {{nullptr, 100, false}, {nullptr, 150, false}, {"1000", 150, true}};
  for (const auto& c : kCases) {
    Probe probe("normal", 80, 25, 0, c.escdelay);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen));
    probe.Send("\x1b[1");
    usleep(c.gap_millis * 1000);
    probe.Send("5~");
    usleep(250 * 1000);
    const std::string keys = KeysBeforeX(probe);
    if (c.f5) {
      EXPECT_EQ(keys, "KEYS 003F 78") << c.gap_millis;
    } else {
      EXPECT_TRUE(keys == "KEYS 78" || keys == "KEYS 003F 78") << keys << " " << c.gap_millis;
    }
    probe.Send("q");
    EXPECT_TRUE(WIFEXITED(probe.WaitForExit()));
  }
}

// Esc given (it cancels a dialog), then the rest of Down arrives.
TEST(TerminalTest, AfterALoneEscTheTailOfDownIsNotTyped) {
  Probe probe("normal", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen));
  probe.Send("\x1b");
  ASSERT_TRUE(probe.WaitFor(KeysShown(" 1B")));
  probe.Send("[B");
  usleep(50 * 1000);
  EXPECT_EQ(KeysBeforeX(probe), "KEYS 1B 78");
  probe.Send("q");
  EXPECT_TRUE(WIFEXITED(probe.WaitForExit()));
}

TEST(TerminalTest, ATerminationSignalEndsThroughTheNormalWayOut) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    Probe probe("normal", 80, 25);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen)) << strsignal(sig);
    probe.Signal(sig);
    const int status = probe.WaitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(sig);
    EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(sig);
    EXPECT_TRUE(SameMode(probe.CurrentMode(), probe.start_mode())) << strsignal(sig);
    EXPECT_NE(probe.output().find(kLeave), std::string::npos) << strsignal(sig);
  }
}

TEST(TerminalTest, ASignalIgnoredAtTheStartStaysIgnored) {
  Probe probe("normal", 80, 25, SIGINT);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen));
  probe.Signal(SIGINT);
  probe.Send("z");
  ASSERT_TRUE(probe.WaitFor(KeysShown(" 7A")));
  probe.Send("q");
  const int status = probe.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status));
}

TEST(TerminalTest, AFatalErrorRestoresTheTerminal) {
  Probe probe("normal", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen));
  probe.Send("A");
  const int status = probe.WaitForExit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_TRUE(SameMode(probe.CurrentMode(), probe.start_mode()));
  EXPECT_NE(probe.output().find(kLeave), std::string::npos);
}

TEST(TerminalTest, ContinuedAfterAStopItTakesTheModeBackAndRepaints) {
  Probe probe("normal", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen));
  probe.Signal(SIGSTOP);
  ASSERT_TRUE(probe.WaitStopped());
  // Meanwhile a shell puts the terminal back into its own mode.
  probe.SetMode(probe.start_mode());
  const size_t before = probe.output().size();
  probe.Signal(SIGCONT);
  EXPECT_TRUE(probe.WaitForOutput("PROBE", before)) << "repainted";
  EXPECT_EQ(probe.CurrentMode().c_lflag & (ICANON | ECHO), 0u);
  probe.Send("z");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 7A")));
  probe.Send("q");
  EXPECT_TRUE(WIFEXITED(probe.WaitForExit()));
  EXPECT_TRUE(SameMode(probe.CurrentMode(), probe.start_mode()));
}

TEST(TerminalTest, SigtstpHandsTheTerminalBackThenTakesItAgain) {
  Probe probe("normal", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen));
  const size_t before = probe.output().size();
  probe.Signal(SIGTSTP);
  // The probe leads its own session, so the stop itself is not carried
  // out: it leaves the full screen and comes straight back.
  probe.Send("z");
  ASSERT_TRUE(probe.WaitFor(KeysShown(" 7A")));
  const std::string after = probe.output().substr(before);
  const size_t leave = after.find(kLeave);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(after.find("PROBE", leave), std::string::npos) << "repainted";
  EXPECT_EQ(probe.CurrentMode().c_lflag & (ICANON | ECHO), 0u);
  probe.Send("q");
  EXPECT_TRUE(WIFEXITED(probe.WaitForExit()));
}

TEST(TerminalTest, ASecondSignalRestoresTheTerminalAndEndsAtOnce) {
  Probe probe("stubborn", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor(ShowsProbeScreen));
  probe.Signal(SIGTERM);
  // The first signal is only noted: the stubborn probe still reads keys.
  probe.Send("z");
  ASSERT_TRUE(probe.WaitFor(KeysShown(" 7A")));
  probe.Signal(SIGTERM);
  const int status = probe.WaitForExit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(SameMode(probe.CurrentMode(), probe.start_mode()));
  EXPECT_TRUE(probe.output().ends_with(kLeave));
}

TEST(TerminalTest, ASmallWindowAsksForMoreRoomAndDrawingResumesWhenItGrows) {
  Probe probe("normal", 60, 20);
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.WaitFor([](const ModelTerminal& t) {
    return t.screen().cells.RowText(1).starts_with("Please make the window at least 80 columns");
  }));
  EXPECT_EQ(probe.output().find("PROBE"), std::string::npos);
  // Keys typed while nothing can be seen are dropped; Esc still comes.
  probe.Send("x\x1b[A");
  probe.Send("\x1b");
  usleep(300 * 1000);
  probe.Resize(80, 25);
  EXPECT_TRUE(probe.WaitFor(ShowsProbeScreen));
  probe.Send("y");
  EXPECT_TRUE(probe.WaitFor(KeysShown(" 1B 79"))) << probe.output();
  probe.Send("q");
  const int status = probe.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(SameMode(probe.CurrentMode(), probe.start_mode()));
}

}  // namespace
}  // namespace console
