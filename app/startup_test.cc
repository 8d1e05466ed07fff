// Whole sessions from start-up: the opening screen, the header of each
// pair, UTC.MEM, the pairs that cannot be opened and the ways out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/browser_test_util.h"
#include "db/text_util.h"

namespace app::testing {
namespace {

// The code is a screen character's byte, such as 205. The cast turns it into the same char value
// that RowText holds, so the comparison also works where char is signed and the value turns
// negative.
std::string Repeat(int count, int code) { return std::string(count, static_cast<char>(code)); }

class StartupTest : public DatabaseTest {};

// No key is scripted. The wait that follows the end of the script is itself kept as an idle
// screen, so IdleScreen(0) is the first full paint.
TEST_F(StartupTest, OpeningScreenShowsFrameHeaderWindowAndPrompt) {
  BuildSchedule(40, 10);
  EXPECT_EQ(RunBrowser(), 0);
  const console::ScreenBuffer& screen = console_.IdleScreen(0);

  std::string row1 = Repeat(80, 177);
  // Offset 19 is column 20, and the 41 characters of the title end at column 60. The attribute
  // probes at columns 19, 20, 60 and 61 check the same two edges.
  row1.replace(19, 41, " BROWSE AND EDIT SHORTWAVE DATABASE v1.0 ");
  EXPECT_EQ(screen.RowText(1), row1);
  EXPECT_EQ(screen.RowText(2), std::string(80, ' '));
  EXPECT_EQ(
      screen.RowText(3),
      db::Fit("INDEX FILE:TIMESKED.NDX       TOTAL RECORDS:        40", 63) + "21:15:30 LOCAL   ");
  // The clock starts at column 64 on both header lines. UTC is the local hour plus the offset,
  // here 5: 21 + 5 = 26, which wraps to 02.
  EXPECT_EQ(
      screen.RowText(4),
      db::Fit("DATA  FILE:SWSKED.DBF         LAST UPDATE  :  07/04/98", 63) + "02:15:30 UTC     ");
  EXPECT_EQ(screen.RowText(5), Repeat(80, 196));
  EXPECT_EQ(screen.RowText(6),
            db::Fit("START STOP STATION              FREQ   LANGUAGE   TARGET       ACTIVE", 80));
  EXPECT_EQ(screen.RowText(7), Repeat(80, 205));
  EXPECT_EQ(screen.RowText(8),
            db::Fit("0272  2359 STATION 012          5145.0 English    Europe       T", 80));
  EXPECT_EQ(screen.RowText(9),
            db::Fit("0569  2359 STATION 017          5120.0 English    Europe       T", 80));
  const std::vector<int> order = TimeOrder(40);
  // Grid row 1 is screen row 8, while order counts from 0. Comparing the four START characters is
  // enough to prove the index order.
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(screen.RowText(row + 7).substr(0, 4), StartOf(order[row - 1])) << row;
  }
  EXPECT_EQ(screen.RowText(24), Repeat(80, 205));
  EXPECT_EQ(screen.RowText(25),
            "Press F1 - Help." + std::string(27, ' ') + "F10- to change database.    ESC- Exit");

  // The probes sit where a colour begins or ends. On row 8 the cursor's cell covers START in
  // columns 1-4 and the rest of the current record is bright from column 5; row 9 is already
  // plain. On row 25 the key names are bright and their explanations plain.
  static const struct {
    int row;
    int column;
    uint8_t attribute;
  } kAttributes[] = {
      {1, 1, 0x17},   {1, 19, 0x17}, {1, 20, 0x70}, {1, 60, 0x70}, {1, 61, 0x17},  {2, 1, 0x17},
      {3, 1, 0x17},   {3, 12, 0x1F}, {3, 31, 0x17}, {3, 54, 0x1F}, {3, 64, 0x1F},  {3, 73, 0x17},
      {4, 12, 0x1F},  {4, 47, 0x1F}, {4, 64, 0x1F}, {4, 73, 0x17}, {5, 1, 0x1F},   {6, 1, 0x1F},
      {7, 80, 0x1F},  {8, 1, 0x70},  {8, 4, 0x70},  {8, 5, 0x1F},  {8, 80, 0x1F},  {9, 1, 0x17},
      {23, 1, 0x17},  {24, 1, 0x1F}, {25, 1, 0x17}, {25, 7, 0x1F}, {25, 12, 0x17}, {25, 44, 0x1F},
      {25, 77, 0x17},
  };
  for (const auto& a : kAttributes) {
    EXPECT_EQ(screen.At(a.row, a.column).attribute, a.attribute) << a.row << "," << a.column;
  }
}

TEST_F(StartupTest, EndsThroughTheExitScreenAfterLeavingTheFullScreen) {
  BuildSchedule(3, 3);
  console_.Plain(console::kEsc);
  EXPECT_EQ(RunBrowser(), 0);
  EXPECT_EQ(console_.restores(), 1);
  ASSERT_FALSE(console_.lines_after_exit().empty());
  EXPECT_EQ(console_.lines_after_exit()[0], "Browse SW Database");
  EXPECT_EQ(console_.RowText(1), db::Fit("Browse SW Database", 80));
  EXPECT_EQ(console_.AttributeAt(1, 1), 0x07);
  // The files were closed: they open again at once.
  table::TableEngine tables(system_);
  table::FileHandle handle = 0;
  table::StatusCode status = 0;
  int16_t type = 0;
  // browser_ still exists after RunBrowser, so a status of 0 here shows that leaving the program
  // closed the files, not the destruction of the object.
  tables.OpenDataFile(handle, status, "SWSKED", type, table::kOpenExisting);
  EXPECT_EQ(status, 0);
}

TEST_F(StartupTest, MissingDatabaseShowsTheInformationScreen) {
  WriteUtcMem(5);
  EXPECT_EQ(RunBrowser(), 1);
  const std::vector<std::string>& lines = console_.lines_after_exit();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "This program is designed to Browse the database files for");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "This program must reside in the same directory as the DBF & NDX");
  EXPECT_EQ(lines[4], "files to operate.");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(console_.restores(), 1);
  EXPECT_EQ(console_.idle_count(), 0u);
}

// Four pauses and the wait at the end of the script make five screens. The pair index runs 0, 1,
// 2, 3 and then (3 + 1) % 4 = 0.
TEST_F(StartupTest, HeaderNamesEachPairAndFourF10sReturnToTheFirst) {
  BuildSchedule(1234, 7);
  for (int i = 0; i < 4; ++i) {
    console_.PushPause();
    console_.Key(console::kF10);
  }
  RunBrowser();
  // Index names are padded to the 12 characters cut from row 3, and counts to the 9 that end at
  // column 54. DXSHOWS has no STOP column, so its heading tells the two data files apart.
  static const struct {
    const char* index;
    const char* data;
    const char* count;
    const char* heading;
  } kPairs[] = {
      {"TIMESKED.NDX", "SWSKED.DBF", "    1,234", "START STOP"},
      {"TIMEDX.NDX  ", "DXSHOWS.DBF", "        7", "START STATION"},
      {"SWSKED.NDX  ", "SWSKED.DBF", "    1,234", "START STOP"},
      {"DXSHOWS.NDX ", "DXSHOWS.DBF", "        7", "START STATION"},
      {"TIMESKED.NDX", "SWSKED.DBF", "    1,234", "START STOP"},
  };
  ASSERT_EQ(console_.idle_count(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const console::ScreenBuffer& screen = console_.IdleScreen(i);
    EXPECT_EQ(screen.RowText(3).substr(11, 12), kPairs[i].index) << i;
    EXPECT_EQ(screen.RowText(4).substr(11, 11), db::Fit(kPairs[i].data, 11)) << i;
    EXPECT_EQ(screen.RowText(3).substr(45, 9), kPairs[i].count) << i;
    EXPECT_EQ(screen.RowText(6).substr(0, std::string(kPairs[i].heading).size()), kPairs[i].heading)
        << i;
  }
  // By station the first row is the last record; by time it is record 29's.
  EXPECT_EQ(console_.IdleScreen(2).RowText(8).substr(11, 12), "STATION 001 ");
  // STATION starts at offset 6 here and at 11 for SWSKED. A column is as wide as the longer of its
  // name and its data, plus 1: START takes 5 + 1 = 6, and STOP adds 4 + 1 = 5.
  EXPECT_EQ(console_.IdleScreen(3).RowText(8).substr(6, 12), "STATION 001 ");
  EXPECT_EQ(browser_->pair_index(), 0);
}

// An entry without a blank yields no index name, so OpenFiles leaves the index handle at 0. Rows
// are therefore compared with StartOf(row) directly, not through TimeOrder.
TEST_F(StartupTest, PairWithoutIndexBrowsesInRecordOrder) {
  BuildSchedule(20, 3);
  RunBrowser({"SWSKED", "DXSHOWS TIMEDX", "SWSKED SWSKED", "DXSHOWS DXSHOWS"});
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(screen.RowText(3).substr(11, 14), std::string(14, ' '));
  EXPECT_EQ(screen.RowText(4).substr(11, 10), "SWSKED.DBF");
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(screen.RowText(row + 7).substr(0, 4), StartOf(row)) << row;
  }
}

// Byte 38 is enough for an offset: 20 and 23 give 5, 28 gives 7, a quarter rounded down. So 39
// bytes will do, but 38 bring the message and offset 0. The stored doubles need all eight bytes:
// in 10.0, low byte first, byte 38 is 36, whose quarter would be 9.
TEST_F(StartupTest, ReadsTheUtcOffsetFromUtcMem) {
  static const struct {
    int size;       // bytes in the file; 0 = no file
    int byte_38;    // -1: a stored double instead
    double stored;  // the double at bytes 32-39
    int offset;
    bool message;
  } kCases[] = {
      {40, 20, 0, 5, false},   {40, 23, 0, 5, false}, {40, 3, 0, 0, false},
      {40, -1, -5, -5, false}, {40, -1, 1, 1, false}, {40, -1, 10, 10, false},
      {39, 20, 0, 5, false},   {64, 28, 0, 7, false}, {38, 20, 0, 0, true},
      {0, 0, 0, 0, true},
  };
  BuildSchedule(2, 2);
  for (const auto& c : kCases) {
    if (c.byte_38 < 0) {
      WriteUtcMem(c.stored);
    } else if (c.size > 0) {
      std::string bytes(c.size, '\0');
      // In a file of 38 bytes, index 38 is one past the end and must not be written.
      if (c.size > 38) bytes[38] = static_cast<char>(c.byte_38);
      WriteBytes("UTC.MEM", bytes);
    } else {
      // The case before has left its own UTC.MEM behind, so a missing file has to be made by
      // removing it.
      std::filesystem::remove("UTC.MEM");
    }
    // Run does not reset ended_, so a finished Browser would open no pair again. A new console
    // also starts the count of beeps at 0.
    SessionConsole console;
    Browser browser(console, system_);
    browser.Run();
    EXPECT_EQ(browser.utc_offset(), c.offset) << c.size << " " << c.byte_38 << " " << c.stored;
    // The message is printed before the frame clears the screen, with a bell.
    EXPECT_EQ(console.beeps(), c.message ? 1 : 0) << c.size;
  }
}

// A FIFO at UTC.MEM would hold the program in open() before anything is
// drawn, and a directory holds no bytes: each is read as a missing file.
TEST_F(StartupTest, UtcMemThatIsNoPlainFileCountsAsMissing) {
  BuildSchedule(2, 2);
  for (const bool fifo : {true, false}) {
    // On the second round this removes the FIFO, whose name the directory then takes.
    std::filesystem::remove("UTC.MEM");
    if (fifo) {
      ASSERT_EQ(mkfifo("UTC.MEM", 0644), 0);
    } else {
      std::filesystem::create_directory("UTC.MEM");
    }
    SessionConsole console;
    Browser browser(console, system_);
    // Should open() block on the FIFO, SIGALRM ends the process after 10 seconds instead of
    // letting the run hang. alarm(0) cancels it, or it would strike during a later test.
    alarm(10);
    EXPECT_EQ(browser.Run(), 0) << fifo;
    alarm(0);
    EXPECT_EQ(browser.utc_offset(), 0) << fifo;
    EXPECT_EQ(console.beeps(), 1) << fifo;
    ASSERT_EQ(console.idle_count(), 1u) << fifo;
    EXPECT_EQ(console.IdleScreen(0).RowText(3).substr(11, 12), "TIMESKED.NDX") << fifo;
  }
}

TEST_F(StartupTest, ClockShowsLocalTimeAndUtc) {
  BuildSchedule(2, 2);
  // The hour also wraps downwards: 2 - 5 = -3, shown as 21.
  WriteUtcMem(-5);
  system_.SetTimeOfDay("02:00:00");
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(screen.RowText(3).substr(63, 14), "02:00:00 LOCAL");
  EXPECT_EQ(screen.RowText(4).substr(63, 12), "21:00:00 UTC");
}

// Without UTC.MEM the UTC line is the system's UTC clock, right also for a
// zone half an hour off: local 21:15:30 at UTC+5:30 is 15:45:30 UTC.
TEST_F(StartupTest, WithoutUtcMemTheClockShowsTheSystemsUtc) {
  BuildSchedule(2, 2);
  std::filesystem::remove("UTC.MEM");
  // The system's UTC differs from the local time, so the UTC line cannot pass by treating the
  // missing offset as 0, which would show 21:15:30 twice.
  system_.SetUtcNow({{1998, 7, 4}, 6, 15, 45, 30});
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(screen.RowText(3).substr(63, 14), "21:15:30 LOCAL");
  EXPECT_EQ(screen.RowText(4).substr(63, 12), "15:45:30 UTC");
  // The missing file is still told, with the bell, before the frame.
  EXPECT_EQ(console_.BeepsBefore(0), 1);
}

TEST_F(StartupTest, WaitsForKeysWithoutSpinning) {
  BuildSchedule(2, 2);
  console_.PushPause();
  console_.PushPause();
  RunBrowser();
  for (int wait : console_.waits()) {
    EXPECT_GT(wait, 0);
    // A wait of 0 would spin. The upper bound is one second with a little room: the wait is the
    // time left plus 1, so a full second gives 1001.
    EXPECT_LE(wait, 1002);
  }
}

// The idle browse sleeps until the clock's next second, read from the
// system clock, and no longer: it wakes only when the clock's text changes.
TEST_F(StartupTest, WaitsUntilTheClocksNextSecond) {
  BuildSchedule(2, 2);
  console_.PushPause();
  console_.PushPause();
  system_.SetMillisToNextSecond(250);
  RunBrowser();
  ASSERT_FALSE(console_.waits().empty());
  // One millisecond more than the 250 left, so that the wake falls after the second has turned.
  for (int wait : console_.waits()) EXPECT_EQ(wait, 251);
}

TEST_F(StartupTest, PairsThatCannotOpenMoveOnAfterAKey) {
  BuildSchedule(3, 3);
  // The data file still opens, so OpenFiles paints the header before it reports the missing index.
  // That is why the error screen already names DXSHOWS.DBF.
  std::filesystem::remove("TIMEDX.NDX");
  console_.PushPause();  // on the first pair
  console_.Key(console::kF10);
  console_.PushPause();  // the error line of the second
  console_.Plain('x');
  console_.PushPause();  // the third pair
  RunBrowser();
  ASSERT_EQ(console_.idle_count(), 4u);
  EXPECT_EQ(console_.IdleScreen(1).RowText(25), db::Fit("ERROR: File not found", 80));
  EXPECT_EQ(console_.IdleScreen(1).RowText(4).substr(11, 11), "DXSHOWS.DBF");
  EXPECT_EQ(console_.IdleScreen(2).RowText(3).substr(11, 10), "SWSKED.NDX");
  EXPECT_EQ(console_.IdleScreen(2).RowText(25).substr(0, 16), "Press F1 - Help.");
}

TEST_F(StartupTest, EndsWhenEveryPairFailsInARow) {
  BuildSchedule(3, 3);
  // The file must exist, or Run would end at the information screen and return 1. Its content
  // fails pairs 1 and 3, and the missing DXSHOWS.DBF fails 2 and 4. Each failure takes one key,
  // and the fourth brings failed_pairs_ to 4, which ends the program before another wait.
  WriteBytes("SWSKED.DBF", "not a data file");
  std::filesystem::remove("DXSHOWS.DBF");
  for (int i = 0; i < 4; ++i) console_.Plain(' ');
  EXPECT_EQ(RunBrowser(), 0);
  EXPECT_EQ(console_.pending(), 0u);
  EXPECT_EQ(console_.idle_count(), 0u);
  EXPECT_EQ(console_.restores(), 1);
  ASSERT_FALSE(console_.lines_after_exit().empty());
  EXPECT_EQ(console_.lines_after_exit()[0], "Browse SW Database");
}

TEST_F(StartupTest, KeyExpressionThatDoesNotFitTheFile) {
  BuildSchedule(3, 3);
  // The index of the first pair is rebuilt on a field of DXSHOWS that SWSKED does not have. Its
  // key then cannot be compiled for SWSKED, and the pair counts as failed.
  CreateIndex("TIMESKED", "DXSHOWS", "NAME");
  console_.PushPause();
  console_.Plain(' ');
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 1u);
  EXPECT_EQ(console_.IdleScreen(0).RowText(25),
            db::Fit("Index expression does not match file structure.", 80));
  EXPECT_EQ(console_.IdleScreen(0).At(25, 1).attribute, 0x1F);
  // The key moved on to the next pair.
  EXPECT_EQ(console_.IdleScreen(1).RowText(3).substr(11, 10), "TIMEDX.NDX");
}

TEST_F(StartupTest, StopRequestEndsThroughTheExitScreen) {
  BuildSchedule(3, 3);
  console_.RequestStop();
  console_.Key(console::kDown);
  EXPECT_EQ(RunBrowser(), 0);
  // The Down key is still in the script: the stop request was honoured before a key was read.
  EXPECT_EQ(console_.pending(), 1u);
  EXPECT_EQ(console_.restores(), 1);
}

}  // namespace
}  // namespace app::testing
