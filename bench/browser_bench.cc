// The browser workloads, on databases that bench_inputs wrote:
//
//   fill/this    FillWindow from the top of $SWB_BENCH_FILL_DATA (holding
//                $SWB_BENCH_FILL_RECORDS records) under a selection that
//                only the last record satisfies, on the memory console: the
//                time from the Enter that confirms the selection to the next
//                wait for a key
//   scroll/this  swbrowse ($SWB_SWBROWSE) in a pseudo-terminal of 80 x 25 on
//                $SWB_BENCH_SCROLL_DATA: Ctrl+PgDn from the first record
//                until the last one stands on the bottom row; counters
//                "bytes" (sent to the terminal) and "n" (records)
//
// fill/this and scroll/this also report "limit": reading the same records
// in index order (ns per record), timed just before each run so that the
// two figures meet the machine in the same state.
//
// Whole sessions on the large database in $SWB_BENCH_LARGE_DATA (the
// schedule list imported; its last record in TIMESKED order, 29999 kHz, is
// the only one above 29000 kHz) and on the sample in $SWB_BENCH_SAMPLE_DATA:
//   first_screen/this   swbrowse started in a pseudo-terminal until the
//                       browse screen shows its first records
//   select_screen/this  F3, "FREQ > 29000", and the time from the Enter
//                       until the screen shows that record
//   idle/this    swbrowse on the large database waiting for a key for 10
//                seconds: counter "percent" of one core, from its CPU time
//                in nanoseconds
//   memory/this  swbrowse on the large database, selecting and scrolling to
//                the bottom: counter "mb", its peak resident memory, and
//                "limit", the size of the files it has open plus 16 MB
//   memory_sample/this  the same on the sample database; "limit" 8 MB
//
// Every benchmark reports "n", the records one iteration covers, where
// times are per record. A workload that needs a part the program does not
// have yet is skipped with an error that says which.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/browser.h"
#include "bench/index_order_read.h"
#include "bench/schedule_records.h"
#include "console/keys.h"
#include "console/memory_console.h"
#include "console/system.h"
#include "console/terminal_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Setting(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? value : "";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The mark record's frequency as the grid shows it.
constexpr char kLastRecordText[] = "29999.0";
// Part of the browse prompt of row 25.
constexpr char kBrowsePrompt[] = "F1 - ";
constexpr char kSelectionPrompt[] = "Where?:";
constexpr char kCtrlPgDn[] = "\x1b[6;5~";
constexpr char kF3[] = "\x1bOR";

// A memory console that, once start-up is done, opens the selection prompt,
// types the fill selection and times the fill it confirms.
class FillConsole : public console::MemoryConsole {
 public:
  FillConsole() { PushPause(); }

  std::string ReadKey() override {
    std::string key = MemoryConsole::ReadKey();
    if (key == console::OrdinaryKey(13) && stage_ == kTyped) {
      stage_ = kFilling;
      started_ = Clock::now();
    }
    return key;
  }

  void WaitForKey(int max_millis) override {
    switch (stage_) {
      case kStarting:
        stage_ = kPrompting;
        PushKey(console::ExtendedKey(console::kF3));
        PushPause();
        break;
      case kPrompting:
        if (RowText(app::kFirstGridRow).starts_with(kSelectionPrompt)) {
          stage_ = kTyped;
          PushText(bench::kFillExpression);
          PushKey(console::OrdinaryKey(13));
          PushPause();
        } else {
          stage_ = kNoPrompt;
          RequestStop();
        }
        break;
      case kFilling:
        took_ = Clock::now() - started_;
        stage_ = RowText(app::kFirstGridRow).find(kLastRecordText) != std::string::npos
                     ? kFilled
                     : kWrongWindow;
        RequestStop();
        break;
      default:
        RequestStop();
    }
    MemoryConsole::WaitForKey(max_millis);
  }

  enum Stage { kStarting, kPrompting, kTyped, kFilling, kFilled, kNoPrompt, kWrongWindow };
  Stage stage() const { return stage_; }
  Clock::duration took() const { return took_; }

 private:
  Stage stage_ = kStarting;
  Clock::time_point started_;
  Clock::duration took_{};
};

void FillThis(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(Setting("SWB_BENCH_FILL_DATA"));
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  double limit_seconds = 0, records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double limit = bench::ReadInIndexOrder(".", records);
    state.ResumeTiming();
    if (limit < 0) {
      state.SkipWithError("the fill database could not be read in index order");
      break;
    }
    limit_seconds += limit;
    FillConsole console;
    app::Browser browser(console, *system);
    browser.Run();
    if (console.stage() == FillConsole::kNoPrompt) {
      state.SkipWithError("the selection prompt (F3) is not in this build");
      break;
    }
    if (console.stage() != FillConsole::kFilled) {
      state.SkipWithError("the fill did not show the only selected record");
      break;
    }
    state.SetIterationTime(Seconds(console.took()));
  }
  std::filesystem::current_path(home);
  state.counters["n"] = std::atof(Setting("SWB_BENCH_FILL_RECORDS").c_str());
  state.counters["limit"] =
      1e9 * limit_seconds / (records * static_cast<double>(state.iterations()));
}
BENCHMARK(FillThis)
    ->Name("fill/this")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Where the control sequences and UTF-8 characters of bytes end: the
// longest prefix that holds only whole ones.
size_t WholePrefix(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t next = i + 1;
    if (c == 0x1b) {
      next = i + 2;
      while (next < bytes.size() && !(bytes[next] >= 0x40 && bytes[next] <= 0x7E)) ++next;
      if (next >= bytes.size()) return i;
      ++next;
    } else if (c >= 0x80) {
      next = i + (c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4);
      if (next > bytes.size()) return i;
    }
    i = next;
  }
  return i;
}

// swbrowse in a pseudo-terminal of 80 x 25, its output read into a model
// of the terminal's screen.
class BrowserInTerminal {
 public:
  explicit BrowserInTerminal(const std::string& directory) {
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      const std::string program = Setting("SWB_SWBROWSE");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BrowserInTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }
  long bytes() const { return bytes_; }
  std::string Row(int row) const { return terminal_.screen().cells.RowText(row); }
  void Send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) failed_ = true;
  }

  // Reads the output until done() holds or timeout_seconds have passed;
  // false on a timeout or when the output was not understood.
  bool WaitUntil(const std::function<bool()>& done, double timeout_seconds) {
    const Clock::time_point end =
        Clock::now() +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
    while (!failed_) {
      if (done()) return true;
      if (Clock::now() >= end) return false;
      Pump(10);
    }
    return false;
  }

  // The CPU time all its threads have used so far, in seconds to the
  // nanosecond: the first field of each thread's schedstat (its time on a
  // CPU in ns). /proc/PID/stat counts in clock ticks of 10 ms, too coarse
  // for a program that sleeps nearly all the time. -1 when it cannot be
  // read.
  double CpuSeconds() const {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code error;
    double nanoseconds = 0;
    bool read = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      double on_cpu = 0;
      if (schedstat >> on_cpu) {
        nanoseconds += on_cpu;
        read = true;
      }
    }
    return read ? nanoseconds / 1e9 : -1;
  }

  // Esc, then waits for the end; the peak resident memory in MB, or -1.
  double Quit() {
    Send("\x1b");
    for (int i = 0; i < 500; ++i) {
      Pump(10);
      struct rusage usage {};
      int status = 0;
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        exited_ = true;
        return usage.ru_maxrss / 1024.0;
      }
    }
    return -1;
  }

 private:
  void Pump(int millis) {
    struct pollfd ready {
      master_, POLLIN, 0
    };
    if (poll(&ready, 1, millis) <= 0) return;
    char buffer[65536];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return;
    bytes_ += got;
    pending_.append(buffer, static_cast<size_t>(got));
    const size_t whole = WholePrefix(pending_);
    if (!terminal_.Feed(std::string_view(pending_).substr(0, whole))) failed_ = true;
    pending_.erase(0, whole);
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  bool failed_ = false;
  long bytes_ = 0;
  std::string pending_;
  console::testing_terminal::ModelTerminal terminal_;
};

// The browse screen is up: the prompt on row 25 and a record on row 8.
bool Browsing(const BrowserInTerminal& program) {
  return program.Row(app::kStatusRow).find(kBrowsePrompt) != std::string::npos &&
         program.Row(app::kFirstGridRow).find_first_not_of(' ') != std::string::npos;
}

bool StartBrowsing(benchmark::State& state, BrowserInTerminal& program) {
  if (!program.started()) {
    state.SkipWithError("forkpty failed");
    return false;
  }
  if (!program.WaitUntil([&] { return Browsing(program); }, 60)) {
    state.SkipWithError("swbrowse did not show the browse screen");
    return false;
  }
  return true;
}

void ScrollThis(benchmark::State& state) {
  double records = 0, limit_seconds = 0, limit_records = 0;
  for (auto _ : state) {
    const double limit = bench::ReadInIndexOrder(Setting("SWB_BENCH_SCROLL_DATA"), limit_records);
    if (limit < 0) {
      state.SkipWithError("the scroll database could not be read in index order");
      return;
    }
    limit_seconds += limit;
    BrowserInTerminal program(Setting("SWB_BENCH_SCROLL_DATA"));
    if (!StartBrowsing(state, program)) return;
    const std::string prompt = program.Row(app::kStatusRow);
    const long before = program.bytes();
    const Clock::time_point start = Clock::now();
    program.Send(kCtrlPgDn);
    if (!program.WaitUntil(
            [&] {
              return program.Row(app::kLastGridRow).find(kLastRecordText) != std::string::npos &&
                     program.Row(app::kStatusRow) == prompt;
            },
            300)) {
      state.SkipWithError("the scroll did not reach the last record");
      return;
    }
    state.SetIterationTime(Seconds(Clock::now() - start));
    state.counters["bytes"] = static_cast<double>(program.bytes() - before);
    records = std::atof(Setting("SWB_BENCH_SCROLL_RECORDS").c_str());
    program.Quit();
  }
  state.counters["n"] = records;
  state.counters["limit"] =
      1e9 * limit_seconds / (limit_records * static_cast<double>(state.iterations()));
}
BENCHMARK(ScrollThis)
    ->Name("scroll/this")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void FirstScreenThis(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    BrowserInTerminal program(Setting("SWB_BENCH_LARGE_DATA"));
    if (!StartBrowsing(state, program)) return;
    state.SetIterationTime(Seconds(Clock::now() - start));
    program.Quit();
  }
  state.counters["n"] = 1;
}
BENCHMARK(FirstScreenThis)
    ->Name("first_screen/this")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void SelectScreenThis(benchmark::State& state) {
  for (auto _ : state) {
    BrowserInTerminal program(Setting("SWB_BENCH_LARGE_DATA"));
    if (!StartBrowsing(state, program)) return;
    const std::string prompt = program.Row(app::kStatusRow);
    program.Send(kF3);
    if (!program.WaitUntil(
            [&] { return program.Row(app::kFirstGridRow).starts_with(kSelectionPrompt); }, 5)) {
      state.SkipWithError("no selection prompt (F3)");
      return;
    }
    program.Send(bench::kFillExpression);
    if (!program.WaitUntil(
            [&] {
              return program.Row(app::kFirstGridRow).find(bench::kFillExpression) !=
                     std::string::npos;
            },
            5)) {
      state.SkipWithError("the selection was not typed");
      return;
    }
    const Clock::time_point start = Clock::now();
    program.Send("\r");
    if (!program.WaitUntil(
            [&] {
              return program.Row(app::kFirstGridRow).find(kLastRecordText) != std::string::npos &&
                     program.Row(app::kStatusRow) == prompt;
            },
            60)) {
      state.SkipWithError("the screen did not show the selected record");
      return;
    }
    state.SetIterationTime(Seconds(Clock::now() - start));
    program.Quit();
  }
  state.counters["n"] = 1;
}
BENCHMARK(SelectScreenThis)
    ->Name("select_screen/this")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void IdleThis(benchmark::State& state) {
  for (auto _ : state) {
    BrowserInTerminal program(Setting("SWB_BENCH_LARGE_DATA"));
    if (!StartBrowsing(state, program)) return;
    const double cpu = program.CpuSeconds();
    const Clock::time_point start = Clock::now();
    program.WaitUntil([] { return false; }, 10);
    const double wall = Seconds(Clock::now() - start);
    const double cpu_after = program.CpuSeconds();
    if (cpu < 0 || cpu_after < 0) {
      state.SkipWithError(
          "the CPU time of swbrowse could not be read (/proc/PID/task/*/schedstat)");
      return;
    }
    state.counters["percent"] = 100 * (cpu_after - cpu) / wall;
    state.SetIterationTime(wall);
    program.Quit();
  }
}
BENCHMARK(IdleThis)
    ->Name("idle/this")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The megabytes of the files swbrowse holds open on a database: the data
// file and both its indexes.
double OpenFilesMb(const std::string& directory) {
  double bytes = 0;
  for (const char* name : {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"}) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(directory) / name, error);
    if (!error) bytes += static_cast<double>(size);
  }
  return bytes / (1024 * 1024);
}

// swbrowse selecting and scrolling to the bottom: its peak resident memory.
void Memory(benchmark::State& state, const std::string& directory, double limit_mb) {
  for (auto _ : state) {
    BrowserInTerminal program(directory);
    if (!StartBrowsing(state, program)) return;
    const std::string prompt = program.Row(app::kStatusRow);
    program.Send(kF3);
    if (program.WaitUntil(
            [&] { return program.Row(app::kFirstGridRow).starts_with(kSelectionPrompt); }, 5)) {
      program.Send(std::string(bench::kSelectExpression) + "\r");
      if (!program.WaitUntil([&] { return Browsing(program); }, 60)) {
        state.SkipWithError("the selection did not return to the browse screen");
        return;
      }
    } else {
      state.SetLabel("browsing and scrolling only: no selection prompt (F3) in this build");
    }
    const std::string top = program.Row(app::kFirstGridRow);
    program.Send(kCtrlPgDn);
    if (!program.WaitUntil(
            [&] {
              return program.Row(app::kFirstGridRow) != top &&
                     program.Row(app::kStatusRow) == prompt;
            },
            300)) {
      state.SkipWithError("the scroll did not end");
      return;
    }
    const Clock::time_point start = Clock::now();
    const double megabytes = program.Quit();
    if (megabytes < 0) {
      state.SkipWithError("swbrowse did not end on Esc");
      return;
    }
    state.SetIterationTime(Seconds(Clock::now() - start));
    state.counters["mb"] = megabytes;
  }
  state.counters["limit"] = limit_mb;
}

void MemoryThis(benchmark::State& state) {
  const std::string directory = Setting("SWB_BENCH_LARGE_DATA");
  Memory(state, directory, OpenFilesMb(directory) + 16);
}
BENCHMARK(MemoryThis)
    ->Name("memory/this")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void MemorySampleThis(benchmark::State& state) {
  Memory(state, Setting("SWB_BENCH_SAMPLE_DATA"), 8);
}
BENCHMARK(MemorySampleThis)
    ->Name("memory_sample/this")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
