// The built program in a real pseudo-terminal (a tmux pane): it draws the
// browse screen, pages on a key, ends on Esc through the exit screen and
// leaves the terminal as it found it; it writes an edit back when the
// terminal goes away, and a long random session leaves the database whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "app/browser_test_util.h"
#include "app/edit_test_util.h"
#include "db/text_util.h"
#include "radio/receiver.h"
#include "radio/rigctld_test_util.h"
#include "table/byte_order.h"
#include "tools/sample.h"

namespace app::testing {
namespace {

class SwbrowseProgramTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    socket_ = "swb_e2e_" + std::to_string(getpid());
  }
  void TearDown() override {
    Tmux("kill-server");
    DatabaseTest::TearDown();
  }

  std::string Tmux(const std::string& arguments) {
    const std::string command = "tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t got = 0;
      while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
      pclose(pipe);
    }
    return output;
  }

  std::string Screen() { return Tmux("capture-pane -p -t swb"); }

  // Waits up to 10 seconds for the pane to show text.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Starts the program in a pane of 80 x 25 in the scratch directory, from a
  // script that keeps the terminal settings before and after it, its
  // process id and its exit status. before_exec runs in the program's shell
  // first; arguments follow the program's name.
  void StartProgram(const std::string& before_exec = "", const std::string& arguments = "") {
    const std::string program = SWB_BINARY_DIR "/bin/swbrowse";
    ASSERT_TRUE(std::filesystem::exists(program));
    std::ofstream("run.sh") << "stty -a > stty_before.txt\n"
                            << "sh -c 'echo $$ > program.pid; " << before_exec << " exec "
                            << program << " " << arguments << "'\n"
                            << "echo \"exit=$?\"\n"
                            << "stty -a > stty_after.txt\n"
                            << "sleep 30\n";
    Tmux("new-session -d -s swb -x 80 -y 25 -c " + directory_.string() + " 'sh run.sh'");
  }

  // After the program has ended: the exit screen stands on the normal
  // screen, above the shell's output, and the terminal is as before.
  void ExpectEndedThroughTheExitScreen() {
    ASSERT_TRUE(WaitFor("exit=0")) << Screen();
    const std::string after = Screen();
    EXPECT_NE(after.find("Browse SW Database"), std::string::npos) << after;
    EXPECT_LT(after.find("Browse SW Database"), after.find("exit=0")) << after;
    EXPECT_EQ(after.find("BROWSE AND EDIT"), std::string::npos) << after;
    for (int i = 0; i < 100 && !std::filesystem::exists("stty_after.txt"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::stringstream before;
    before << std::ifstream("stty_before.txt").rdbuf();
    std::stringstream restored;
    restored << std::ifstream("stty_after.txt").rdbuf();
    EXPECT_FALSE(before.str().empty());
    EXPECT_EQ(restored.str(), before.str());
  }

  bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  std::string socket_;
};

TEST_F(SwbrowseProgramTest, BrowsesPagesAndEndsOnEscWithTheTerminalRestored) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux missing";
  BuildSchedule(40, 3);
  const std::vector<int> order = TimeOrder(40);
  StartProgram();
  ASSERT_TRUE(WaitFor("BROWSE AND EDIT SHORTWAVE DATABASE v1.0")) << Screen();
  ASSERT_TRUE(WaitFor("TOTAL RECORDS:        40")) << Screen();
  ASSERT_TRUE(WaitFor(StartOf(order[0]) + "  2359 " + StationOf(order[0], 40))) << Screen();
  Tmux("send-keys -t swb PageDown");
  ASSERT_TRUE(WaitFor(StartOf(order[16]) + "  2359 " + StationOf(order[16], 40))) << Screen();
  EXPECT_NE(Screen().find("Press F1 - Help."), std::string::npos);
  Tmux("send-keys -t swb Escape");
  ExpectEndedThroughTheExitScreen();
}

// Ctrl+T and Ctrl+F tune a real rigctld (Hamlib's dummy rig) chosen by
// SWB_RIG; what it is set to is read back through it.
TEST_F(SwbrowseProgramTest, TunesRigctldFromTheCursorRecord) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux missing";
  if (!radio::ReceiverControlBuilt()) GTEST_SKIP() << "built without Hamlib";
  if (radio::testing::FindProgram("rigctld").empty()) GTEST_SKIP() << "rigctld not installed";
  radio::testing::LoopbackPort port(false);
  port.Close();
  radio::testing::Rigctld rigctld(port.port());
  ASSERT_TRUE(rigctld.running());
  BuildSchedule(40, 3);
  const std::vector<int> order = TimeOrder(40);
  StartProgram("export SWB_RIG=2:" + rigctld.address() + ";");
  ASSERT_TRUE(WaitFor("TOTAL RECORDS:        40")) << Screen();
  std::unique_ptr<radio::Receiver> reader =
      radio::MakeReceiver({radio::kNetworkModel, rigctld.address()});
  const auto tuned_khz = [&reader] {
    radio::Reading reading;
    return reader->Read(reading).ok ? reading.khz : -1;
  };
  Tmux("send-keys -t swb Down C-t");
  const std::string second = db::Trim(FrequencyOf(order[1]));
  ASSERT_TRUE(WaitFor("Tuned to " + second + " kHz AM")) << Screen();
  EXPECT_EQ(tuned_khz(), std::stod(second));
  // Following: the record the cursor stops on, a page further down.
  Tmux("send-keys -t swb C-f");
  ASSERT_TRUE(WaitFor(" FOLLOW")) << Screen();
  Tmux("send-keys -t swb PageDown");
  const double rest = std::stod(FrequencyOf(order[17]));
  for (int i = 0; i < 100 && tuned_khz() != rest; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(tuned_khz(), rest);
  Tmux("send-keys -t swb Escape");
  ExpectEndedThroughTheExitScreen();
}

// Whether the running process has a library whose name holds part mapped.
bool HasLoaded(int pid, const std::string& part) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// The first screen comes without Hamlib: the library is loaded when Ctrl+T
// first opens the receiver (Hamlib's dummy rig here).
TEST_F(SwbrowseProgramTest, LoadsHamlibOnlyWhenTheReceiverIsOpened) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux missing";
  BuildSchedule(40, 3);
  StartProgram("export SWB_RIG=1;");
  ASSERT_TRUE(WaitFor("TOTAL RECORDS:        40")) << Screen();
  int pid = 0;
  std::ifstream("program.pid") >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(HasLoaded(pid, "libc.so")) << "no map of the program";
  EXPECT_FALSE(HasLoaded(pid, "libhamlib"));
  Tmux("send-keys -t swb C-t");
  if (radio::ReceiverControlBuilt()) {
    ASSERT_TRUE(WaitFor("Tuned to " + db::Trim(FrequencyOf(TimeOrder(40)[0])) + " kHz AM"))
        << Screen();
    EXPECT_TRUE(HasLoaded(pid, "libhamlib"));
  } else {
    ASSERT_TRUE(WaitFor(radio::kBuiltWithoutReceiverControl)) << Screen();
    EXPECT_FALSE(HasLoaded(pid, "libhamlib"));
  }
  Tmux("send-keys -t swb Escape");
  ExpectEndedThroughTheExitScreen();
}

// swbrowse DIR from another directory: the database there is browsed and
// changed, its files named relative to DIR.
TEST_F(SwbrowseProgramTest, BrowsesTheDatabaseInTheDirectoryNamed) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux missing";
  BuildSchedule(40, 3);
  const std::vector<int> order = TimeOrder(40);
  std::filesystem::create_directory("elsewhere");
  StartProgram("cd elsewhere &&", "..");
  ASSERT_TRUE(WaitFor("TOTAL RECORDS:        40")) << Screen();
  ASSERT_TRUE(WaitFor(StartOf(order[0]) + "  2359 " + StationOf(order[0], 40))) << Screen();
  Tmux("send-keys -t swb Tab");
  Tmux("send-keys -t swb -l 1111");
  Tmux("send-keys -t swb Down");
  ASSERT_TRUE(WaitFor(StartOf(order[0]) + "  1111 " + StationOf(order[0], 40))) << Screen();
  Tmux("send-keys -t swb Escape");
  ExpectEndedThroughTheExitScreen();
  EXPECT_EQ(ReadImages(system_, "SWSKED").at(order[0] - 1).substr(5, 4), "1111");
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
}

TEST_F(SwbrowseProgramTest, TerminationSignalEndsThroughTheExitScreen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux missing";
  BuildSchedule(40, 3);
  StartProgram();
  ASSERT_TRUE(WaitFor("TOTAL RECORDS:        40")) << Screen();
  int pid = 0;
  std::ifstream("program.pid") >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ExpectEndedThroughTheExitScreen();
}

// The terminal goes away in the middle of an edit of a key field: the edit
// is written back with the index entry moved, and the program ends.
TEST_F(SwbrowseProgramTest, HangUpDuringAnEditWritesItBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux missing";
  BuildSchedule(40, 3);
  const std::vector<int> order = TimeOrder(40);
  StartProgram();
  ASSERT_TRUE(WaitFor("TOTAL RECORDS:        40")) << Screen();
  Tmux("send-keys -t swb Down");
  Tmux("send-keys -t swb -l 9999");
  ASSERT_TRUE(WaitFor("9999  2359 " + StationOf(order[1], 40))) << Screen();
  int pid = 0;
  std::ifstream("program.pid") >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ASSERT_TRUE(WaitFor("exit=")) << Screen();
  EXPECT_EQ(ReadImages(system_, "SWSKED").at(order[1] - 1).substr(1, 4), "9999");
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "SWSKED"), std::vector<std::string>{});
}

// What a data file's header says of its records.
struct FileShape {
  int record_length = 0;
  int header_length = 0;
  double count = 0;
};

FileShape ShapeOf(const std::string& data) {
  FileShape shape;
  std::ifstream in(data + ".DBF", std::ios::binary);
  uint8_t header[12] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  shape.count = table::GetU32(header + 4);
  shape.header_length = table::GetU16(header + 8);
  shape.record_length = table::GetU16(header + 10);
  return shape;
}

// A long seeded session of random keys on the sample database: typing,
// moves, pages, scrolls, selections (F3), column moves (F4), deletion marks
// (F6), finds (F7), on the air now (F9), new records (Ctrl+N), fields
// cleared (Ctrl+Y) and pair switches (F10), ended with Esc. Afterwards every index
// agrees with its data file, every data file still holds whole records, and
// the terminal is as before. SWB_SESSION_SEED picks another seed.
TEST_F(SwbrowseProgramTest, LongRandomSessionLeavesTheDatabaseWhole) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux missing";
  {
    table::TableEngine tables(system_);
    expr::ExpressionEngine expressions(tables, system_);
    tools::SampleCounts counts;
    ASSERT_TRUE(tools::WriteSampleDatabase(tables, expressions, "", counts).ok());
  }
  std::map<std::string, FileShape> before;
  for (const char* data : {"SWSKED", "DXSHOWS"}) before[data] = ShapeOf(data);
  uint32_t seed = 20261222;
  if (const char* text = std::getenv("SWB_SESSION_SEED")) seed = std::stoul(text);
  SCOPED_TRACE("SWB_SESSION_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const auto pick = [&random](size_t n) {
    return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(random));
  };
  static const char* const kMoves[] = {"Up",     "Down",    "Left",    "Right",   "PageUp",
                                       "NPage",  "Home",    "End",     "Tab",     "BTab",
                                       "C-Left", "C-Right", "C-NPage", "C-PPage", "Enter"};
  static const char* const kFinds[] = {"1430", "2", "'voice of'", "Tue", "Zz", "9"};
  static const char* const kSelections[] = {"START >= [0300] .AND. START <= [0900]", "FREQ > 9000",
                                            "STATION = [R]", "NO SUCH FIELD"};
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    const size_t kind = pick(110);
    if (kind < 40) {
      keys.push_back(std::string("-l ") + "0123456789 ABCR.-"[pick(17)]);
    } else if (kind < 88) {
      keys.push_back(kMoves[pick(std::size(kMoves))]);
    } else if (kind < 91) {
      keys.push_back("F3");
      keys.push_back("C-u");
      keys.push_back(std::string("-l '") + kSelections[pick(std::size(kSelections))] + "'");
      keys.push_back("Enter");
    } else if (kind < 93) {
      keys.push_back("F3");
      keys.push_back("F10");
    } else if (kind < 96) {
      keys.push_back("F4");
      keys.push_back(pick(2) ? "Right" : "Left");
      keys.push_back("Enter");
    } else if (kind < 99) {
      keys.push_back("F6");
    } else if (kind < 100) {
      keys.push_back("F10");
    } else if (kind < 102) {
      keys.push_back("F7");
      keys.push_back(std::string("-l ") + kFinds[pick(std::size(kFinds))]);
      keys.push_back("Enter");
    } else if (kind < 104) {
      keys.push_back("F9");
    } else if (kind < 107) {
      keys.push_back("C-n");
    } else {
      keys.push_back("C-y");
    }
  }
  StartProgram();
  ASSERT_TRUE(WaitFor("TOTAL RECORDS:")) << Screen();
  std::string batch;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Literal text goes alone; key names go in groups.
    if (keys[i].rfind("-l ", 0) == 0) {
      Tmux("send-keys -t swb " + keys[i]);
      continue;
    }
    batch += " " + keys[i];
    if (i % 16 == 0) {
      Tmux("send-keys -t swb" + batch);
      batch.clear();
    }
  }
  if (!batch.empty()) Tmux("send-keys -t swb" + batch);
  // Esc ends the program, after cancelling a prompt that may be open; the
  // program may still be working through the keys on a loaded machine.
  for (int i = 0; i < 60 && Screen().find("exit=") == std::string::npos; ++i) {
    Tmux("send-keys -t swb Escape");
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ExpectEndedThroughTheExitScreen();

  for (const auto& [data, index] :
       {std::pair{"SWSKED", "TIMESKED"}, std::pair{"SWSKED", "SWSKED"},
        std::pair{"DXSHOWS", "TIMEDX"}, std::pair{"DXSHOWS", "DXSHOWS"}}) {
    EXPECT_EQ(IndexFaults(system_, data, index), std::vector<std::string>{}) << index;
  }
  for (const char* data : {"SWSKED", "DXSHOWS"}) {
    const FileShape after = ShapeOf(data);
    EXPECT_EQ(after.record_length, before.at(data).record_length) << data;
    EXPECT_EQ(after.header_length, before.at(data).header_length) << data;
    // The header, whole records and the end byte, nothing more or less.
    EXPECT_EQ(std::filesystem::file_size(std::string(data) + ".DBF"),
              after.header_length + static_cast<uintmax_t>(after.count) * after.record_length + 1)
        << data;
    const std::vector<std::string> images = ReadImages(system_, data);
    EXPECT_EQ(images.size(), static_cast<size_t>(after.count)) << data;
  }
}

TEST(SwbrowseArgumentsTest, AnswersHelpAndVersionAndRefusesOtherArguments) {
  static const struct {
    const char* environment;
    const char* arguments;
    int status;
    const char* output;  // a part of what it prints (both streams)
  } kCases[] = {
      {"", "--help", 0, "usage: swbrowse"},
      {"", "--help", 0, "F7 find"},
      {"", "--help", 0, "F9 on the air now"},
      {"", "--help", 0, "Ctrl+N a new record"},
      {"", "--help", 0, "Ctrl+Y clears the field"},
      {"", "--version", 0, "swbrowse 1.0"},
      {"", "-x", 2, "usage: swbrowse [--rig MODEL[:DEVICE]] [DIR]"},
      {"", "--help extra", 2, "usage: swbrowse"},
      // A DIR that is none is refused before the terminal is touched.
      {"", "no/such/dir", 2, "swbrowse: no/such/dir: no such directory"},
      {"", "/dev/null", 2, "swbrowse: /dev/null: no such directory"},
      {"", "dir1 dir2", 2, "usage: swbrowse"},
      {"", "--rig", 2, "usage: swbrowse"},
      {"", "--rig 1 --rig 2", 2, "usage: swbrowse"},
      {"", "--rig 2:", 2, "swbrowse: --rig: \"2:\" names no device"},
      {"SWB_RIG=tcp:4532 ", "", 2, "swbrowse: SWB_RIG: \"tcp:4532\" is no receiver"},
  };
  for (const auto& c : kCases) {
    // No terminal: stdin from /dev/null; a refused argument never needs one.
    const std::string command = std::string(c.environment) + SWB_BINARY_DIR "/bin/swbrowse " +
                                c.arguments + " </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments;
    EXPECT_NE(output.find(c.output), std::string::npos) << c.arguments << ": " << output;
    EXPECT_EQ(output.find("\x1b"), std::string::npos) << c.arguments;
  }
}

}  // namespace
}  // namespace app::testing
