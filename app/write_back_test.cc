// The write-back of a changed record: the record on file, its entries moved
// in the open index and in the data file's other index, the refill around
// the old place, refused duplicates and unchanged records.
#include <gtest/gtest.h>

#include "app/edit_test_util.h"

namespace app::testing {
namespace {

constexpr int kRecords = 40;
// Browsing by station; TIMESKED is then the other index of SWSKED.
const std::array<const char*, 4> kByStation = {"SWSKED SWSKED", "DXSHOWS DXSHOWS",
                                               "SWSKED TIMESKED", "DXSHOWS TIMEDX"};

// The first four characters of grid rows 1..16 (the START field).
std::vector<std::string> GridStarts(const console::ScreenBuffer& screen) {
  std::vector<std::string> starts;
  for (int row = 8; row <= 23; ++row) starts.push_back(screen.RowText(row).substr(0, 4));
  return starts;
}

// The grid row (1..16) drawn as the cursor row.
int CursorRow(const console::ScreenBuffer& screen) {
  for (int row = 1; row <= 16; ++row) {
    if (screen.At(row + 7, 80).attribute == 0x1F) return row;
  }
  return 0;
}

// The schedule with TIMESKED unique and SWSKED (by station) not.
class WriteBackTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BuildSchedule(kRecords, 3);
    CreateIndex("TIMESKED", "SWSKED", "START", {}, true);
    order_ = TimeOrder(kRecords);
  }
  // The STARTs of the time order with record moved from its place to the
  // end, from position first on, 16 of them.
  std::vector<std::string> StartsWithout(int record, size_t first) const {
    std::vector<std::string> starts;
    for (int r : order_) {
      if (r != record) starts.push_back(StartOf(r));
    }
    return {starts.begin() + static_cast<long>(first),
            starts.begin() + static_cast<long>(first) + 16};
  }
  // A fresh database and console for the next case of a table.
  void Restart() {
    TearDown();
    SetUp();
    console_ = SessionConsole();
  }
  std::string StoredStart(int record) {
    return ReadImages(system_, "SWSKED").at(record - 1).substr(1, 4);
  }
  std::string StoredStation(int record) {
    return ReadImages(system_, "SWSKED").at(record - 1).substr(9, 20);
  }
  void ExpectIndexesRight() {
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "SWSKED"), std::vector<std::string>{});
  }
  std::vector<int> order_;
};

TEST_F(WriteBackTest, KeyEditMovesTheRecordAndTheNextVerticalMoveRefills) {
  struct MoveCase {
    uint8_t key;
    int cursor_row;      // after the refill
    std::string on_row;  // the START there: the old place's neighbour
  };
  const MoveCase cases[] = {{console::kDown, 3, StartOf(order_[3])},
                            {console::kUp, 2, StartOf(order_[1])}};
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.key);
    if (&c != cases) Restart();
    console_.Keys(console::kDown, 2);
    console_.PushText("9999");
    console_.Key(c.key);
    console_.PushPause();
    RunBrowser();
    const console::ScreenBuffer& screen = console_.IdleScreen(0);
    // The edited record sorts last now: the window from its old top shows
    // the others in order.
    EXPECT_EQ(GridStarts(screen), StartsWithout(order_[2], 0));
    EXPECT_EQ(CursorRow(screen), c.cursor_row);
    EXPECT_EQ(screen.RowText(7 + c.cursor_row).substr(0, 4), c.on_row);
    EXPECT_EQ(StoredStart(order_[2]), "9999");
    ExpectIndexesRight();
  }
}

TEST_F(WriteBackTest, RefillAfterAMoveFromRowOneStartsAfterTheOldKey) {
  console_.PushText("9999");
  console_.Key(console::kDown);
  console_.PushPause();
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  EXPECT_EQ(GridStarts(screen), StartsWithout(order_[0], 0));
  EXPECT_EQ(CursorRow(screen), 1);
  EXPECT_EQ(StoredStart(order_[0]), "9999");
  ExpectIndexesRight();
}

// A numeric index orders its keys by value, so the refill puts the cursor
// beside the old place by value too: 40 comes before 300 and 2000, though
// its text sorts after theirs.
TEST_F(DatabaseTest, RefillAfterAMoveInANumericIndexComparesKeysByValue) {
  static const char* const kFrequencies[] = {"   5.0", "  40.0", " 300.0", "2000.0", "2100.0",
                                             "2200.0", "2300.0", "2400.0", "2500.0", "2600.0",
                                             "2700.0", "2800.0", "2900.0", "3000.0", "3100.0",
                                             "3200.0", "3300.0", "3400.0", "3500.0", "3600.0"};
  static const struct {
    int edited_row;
    uint8_t key;
    int cursor_row;      // after the refill
    const char* on_row;  // the FREQ there: the old place's neighbour
  } kCases[] = {{2, console::kDown, 2, " 300.0"}, {3, console::kUp, 2, "  40.0"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.edited_row);
    std::vector<FixtureRecord> records;
    for (const char* frequency : kFrequencies) {
      records.push_back({{"0000", "2359", "STATION", frequency, "English", "Europe", "T"}});
    }
    CreateDataFile("SWSKED", SkedFields(), records);
    CreateIndex("TIMESKED", "SWSKED", "FREQ", {}, false, "N");
    WriteUtcMem(0);
    SessionConsole console;
    console.Keys(console::kDown, c.edited_row - 1);
    for (int i = 0; i < 3; ++i) console.Plain('\t');
    console.PushText("9999");
    console.Key(c.key);
    console.PushPause();
    Browser browser(console, system_,
                    {"SWSKED TIMESKED", "SWSKED TIMESKED", "SWSKED TIMESKED", "SWSKED TIMESKED"});
    browser.Run();
    ASSERT_GE(console.idle_count(), 1u);
    const console::ScreenBuffer& screen = console.IdleScreen(0);
    EXPECT_EQ(CursorRow(screen), c.cursor_row);
    EXPECT_EQ(screen.RowText(7 + c.cursor_row).substr(32, 6), c.on_row);
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
  }
}

TEST_F(WriteBackTest, RefusedDuplicateHoldsTheRecordUntilCorrected) {
  const std::string taken = StartOf(order_[5]);
  console_.Key(console::kDown);
  console_.PushText(taken);
  console_.Key(console::kDown);
  console_.PushPause();  // 0: refused
  console_.Key(console::kDown);
  console_.PushPause();  // 1: refused again
  console_.PushText("0000");
  console_.Key(console::kDown);
  console_.PushPause();  // 2: written, moved
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const console::ScreenBuffer& screen = console_.IdleScreen(i);
    EXPECT_EQ(screen.RowText(25), db::Fit("ERROR: Duplicate key not allowed", 80));
    // The edited image stays on row 2 with the cursor cell on it.
    EXPECT_EQ(screen.RowText(9).substr(0, 4), taken);
    EXPECT_EQ(screen.At(9, 1).attribute, 0x70);
    EXPECT_EQ(console_.BeepsBefore(i), 1);
  }
  EXPECT_EQ(console_.IdleScreen(2).RowText(25).substr(0, 16), "Press F1 - Help.");
  EXPECT_EQ(StoredStart(order_[1]), "0000");
  EXPECT_EQ(StoredStart(order_[5]), taken);
  ExpectIndexesRight();
}

// However the user leaves a refused key, the files keep the record as it
// was: typing the old key back and moving on, F10, or Esc.
TEST_F(WriteBackTest, RefusedKeyLeftAnyWayLeavesTheFilesAsTheyWere) {
  const std::string old_start = StartOf(order_[1]);
  const std::string taken = StartOf(order_[5]);
  struct LeaveCase {
    const char* what;
    std::vector<std::string> keys;
  };
  const LeaveCase cases[] = {
      {"typed back",
       {console::OrdinaryKey(old_start[0]), console::OrdinaryKey(old_start[1]),
        console::OrdinaryKey(old_start[2]), console::OrdinaryKey(old_start[3]),
        console::ExtendedKey(console::kDown)}},
      {"F10", {console::ExtendedKey(console::kF10)}},
      {"Esc", {console::OrdinaryKey(console::kEsc)}},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) Restart();
    console_.Key(console::kDown);
    console_.PushText(taken);
    console_.Key(console::kDown);
    for (const std::string& key : c.keys) console_.PushKey(key);
    const int writes = system_.write_calls();
    RunBrowser();
    EXPECT_EQ(StoredStart(order_[1]), old_start);
    ExpectIndexesRight();
    EXPECT_EQ(system_.write_calls(), writes);
  }
}

// Esc inside the editor ends the program; the edit of the record under
// the cursor, not written yet, is given up, and the exit screen names it.
TEST_F(WriteBackTest, EscGivesUpTheUnwrittenEdit) {
  const std::string every_change = "Every change was written to the database files as it was made.";
  const std::string given_up = "The edit of record " + std::to_string(order_[1]) +
                               " was not written; every other change was.";
  struct EscCase {
    const char* what;
    std::vector<std::string> keys;  // after Down to grid row 2
    bool written;                   // the edit of START reached the file
    const std::string& exit_line;
  };
  const std::vector<std::string> typed = {console::OrdinaryKey('9'), console::OrdinaryKey('9'),
                                          console::OrdinaryKey('9'), console::OrdinaryKey('9')};
  const auto then = [&typed](std::vector<std::string> keys) {
    keys.insert(keys.begin(), typed.begin(), typed.end());
    return keys;
  };
  const EscCase cases[] = {
      {"in the cell typed in", typed, false, given_up},
      {"in the next cell", then({console::OrdinaryKey(console::kTab)}), false, given_up},
      {"after a refused key",
       {console::OrdinaryKey(StartOf(order_[5])[0]), console::OrdinaryKey(StartOf(order_[5])[1]),
        console::OrdinaryKey(StartOf(order_[5])[2]), console::OrdinaryKey(StartOf(order_[5])[3]),
        console::ExtendedKey(console::kDown)},
       false,
       given_up},
      {"after the record was left", then({console::ExtendedKey(console::kUp)}), true, every_change},
      {"with nothing typed", {}, false, every_change},
      {"after typing the field's own text",
       {console::OrdinaryKey(StartOf(order_[1])[0]), console::OrdinaryKey(StartOf(order_[1])[1])},
       false,
       every_change},
  };
  for (const EscCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) Restart();
    console_.Key(console::kDown);
    for (const std::string& key : c.keys) console_.PushKey(key);
    console_.Plain(console::kEsc);
    EXPECT_EQ(RunBrowser(), 0);
    EXPECT_EQ(console_.restores(), 1);
    EXPECT_EQ(StoredStart(order_[1]), c.written ? "9999" : StartOf(order_[1]));
    ASSERT_GE(console_.lines_after_exit().size(), 4u);
    EXPECT_EQ(console_.lines_after_exit()[3], c.exit_line);
    EXPECT_EQ(console_.RowText(4), db::Fit(c.exit_line, 80));
  }
}

TEST_F(WriteBackTest, UnchangedRecordIsNotWritten) {
  // Moving, changing cells, and typing a field's own characters over it.
  console_.Keys(console::kDown, 3);
  console_.Plain(console::kTab);
  console_.PushText("2359");
  console_.Key(console::kDown);
  console_.Key(console::kPgDn);
  console_.Key(console::kUp);
  const int writes = system_.write_calls();
  RunBrowser();
  EXPECT_EQ(system_.write_calls(), writes);
  EXPECT_EQ(console_.beeps(), 0);
}

TEST_F(WriteBackTest, NonKeyEditIsWrittenOnceAndKeepsTheWindow) {
  console_.Keys(console::kDown, 3);
  console_.Plain(console::kTab);
  console_.PushText("1234");
  console_.Key(console::kDown);
  console_.PushPause();
  RunBrowser();
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  std::vector<std::string> starts;
  for (size_t i = 0; i < 16; ++i) starts.push_back(StartOf(order_[i]));
  EXPECT_EQ(GridStarts(screen), starts);
  EXPECT_EQ(CursorRow(screen), 5);
  EXPECT_EQ(screen.RowText(11).substr(6, 4), "1234");
  EXPECT_EQ(ReadImages(system_, "SWSKED").at(order_[3] - 1).substr(5, 4), "1234");
  ExpectIndexesRight();
}

TEST_F(WriteBackTest, F10WritesThePendingEdit) {
  console_.Key(console::kDown);
  console_.PushText("9999");
  console_.Key(console::kF10);
  console_.PushPause();
  RunBrowser();
  EXPECT_EQ(console_.IdleScreen(0).RowText(4).substr(11, 11), "DXSHOWS.DBF");
  EXPECT_EQ(StoredStart(order_[1]), "9999");
  ExpectIndexesRight();
}

// Browsing by station, a changed START moves the record's entry in
// TIMESKED too, and a START another record has is refused by it.
TEST_F(WriteBackTest, OtherIndexOfTheDataFileIsKeptInStep) {
  console_.PushText("0000");
  console_.Key(console::kDown);
  console_.PushText(StartOf(1));
  console_.Key(console::kDown);
  console_.PushPause();
  RunBrowser(kByStation);
  // The first row by station is the last record.
  EXPECT_EQ(StoredStart(kRecords), "0000");
  EXPECT_EQ(console_.IdleScreen(0).RowText(25), db::Fit("ERROR: Duplicate key not allowed", 80));
  EXPECT_EQ(StoredStart(kRecords - 1), StartOf(kRecords - 1));
  ExpectIndexesRight();
}

TEST_F(WriteBackTest, DuplicateInAnIndexThatAllowsThemMovesTheRecordBesideTheOther) {
  // Row 1 by station is STATION 001; it takes the name of row 5.
  console_.Plain(console::kTab);
  console_.Plain(console::kTab);
  console_.PushText(StationOf(kRecords - 4, kRecords));
  console_.Key(console::kDown);
  console_.PushPause();
  RunBrowser(kByStation);
  EXPECT_EQ(db::Trim(StoredStation(kRecords)), StationOf(kRecords - 4, kRecords));
  const console::ScreenBuffer& screen = console_.IdleScreen(0);
  // The window from STATION 002 on: the two records of STATION 005 follow
  // each other on rows 4 and 5.
  EXPECT_EQ(screen.RowText(8).substr(11, 11), "STATION 002");
  EXPECT_EQ(screen.RowText(11).substr(11, 11), "STATION 005");
  EXPECT_EQ(screen.RowText(12).substr(11, 11), "STATION 005");
  EXPECT_EQ(CursorRow(screen), 1);
  ExpectIndexesRight();
}

// Without the other index there is nothing to keep; one that cannot be
// opened makes the pair read-only, named on the error line: browsing goes
// on, and an edit is refused instead of leaving that index stale.
TEST_F(WriteBackTest, OtherIndexMissingOrUnusable) {
  struct OtherCase {
    const char* what;
    bool remove;
    std::string status_line;
    bool written;
  };
  const OtherCase cases[] = {
      {"missing", true, "Press F1 - Help.", true},
      {"damaged", false,
       "READ ONLY: SWSKED.NDX cannot be opened (File is not a valid NDX file), so it co", false},
  };
  for (const OtherCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) Restart();
    if (c.remove) {
      std::filesystem::remove("SWSKED.NDX");
    } else {
      WriteBytes("SWSKED.NDX", std::string(600, 'x'));
    }
    console_.PushPause();
    console_.PushText("0000");
    console_.Key(console::kDown);
    RunBrowser();
    ASSERT_GE(console_.idle_count(), 1u);
    const std::string status_line = console_.IdleScreen(0).RowText(25);
    EXPECT_EQ(status_line.substr(0, c.status_line.size()), c.status_line);
    EXPECT_EQ(console_.IdleScreen(0).RowText(8).substr(0, 4), StartOf(order_[0]));
    EXPECT_EQ(StoredStart(order_[0]), c.written ? "0000" : StartOf(order_[0]));
    EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
    if (!c.written) {
      ASSERT_GE(console_.idle_count(), 2u);
      EXPECT_EQ(console_.IdleScreen(1).RowText(25).substr(0, 31),
                "ERROR: This pair is read-only: ");
    }
  }
}

// A write-back that fails holds the cursor on the record as a refused key
// does, the edit on screen, and writes it when the cursor next leaves. The
// smallest pool keeps few blocks, so the write-back has to read the disk.
class WriteBackFailureTest : public DatabaseTest {};

TEST_F(WriteBackFailureTest, FailedWriteBackHoldsTheEditUntilItIsWritten) {
  BuildSchedule(400, 3);
  system_.SetEnvironment("DBPOOL", "8");
  const std::vector<int> order = TimeOrder(400);
  console_.Keys(console::kPgDn, 5);
  console_.Plain(console::kTab);
  console_.PushText("1234");
  console_.PushPause();  // 0: the fault is armed here
  console_.AtNextWait([this] { system_.FailRead(1, table::kAccessDenied); });
  console_.Key(console::kDown);
  console_.PushPause();  // 1: held
  console_.Key(console::kDown);
  console_.PushPause();  // 2: written, moved on
  RunBrowser();
  ASSERT_GE(console_.idle_count(), 3u);
  const console::ScreenBuffer& held = console_.IdleScreen(1);
  EXPECT_EQ(held.RowText(25), db::Fit("ERROR: Access denied", 80));
  EXPECT_EQ(held.RowText(8).substr(6, 4), "1234");
  EXPECT_EQ(held.At(8, 7).attribute, 0x70);
  EXPECT_EQ(console_.IdleScreen(2).At(9, 7).attribute, 0x70);
  EXPECT_EQ(ReadImages(system_, "SWSKED").at(order[80] - 1).substr(5, 4), "1234");
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "TIMESKED"), std::vector<std::string>{});
  EXPECT_EQ(IndexFaults(system_, "SWSKED", "SWSKED"), std::vector<std::string>{});
}

// A record the user has left is on disk, with its index entries, before
// the next key is read: another reader sees it while the program runs.
TEST_F(WriteBackTest, LeftRecordIsOnDiskBeforeTheNextKey) {
  static const struct {
    bool key_field;
    const char* typed;
  } kCases[] = {{false, "1234"}, {true, "9999"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    if (&c != kCases) Restart();
    const int record = order_[3];
    console_.Keys(console::kDown, 3);
    if (!c.key_field) console_.Plain(console::kTab);
    console_.PushText(c.typed);
    console_.Key(console::kDown);
    console_.PushPause();
    std::vector<std::string> images;
    std::vector<std::string> time_faults;
    console_.AtNextWait([&] {
      images = ReadImages(system_, "SWSKED");
      time_faults = IndexFaults(system_, "SWSKED", "TIMESKED");
    });
    RunBrowser();
    ASSERT_EQ(images.size(), static_cast<size_t>(kRecords));
    EXPECT_EQ(images[record - 1].substr(c.key_field ? 1 : 5, 4), c.typed);
    EXPECT_EQ(time_faults, std::vector<std::string>{});
  }
}

// A write that fails shows the engine's message; the cursor stays on the
// record with the edit on screen, and the next move writes it.
TEST_F(WriteBackTest, FailedWriteHoldsTheEditUntilTheNextMove) {
  static const struct {
    int error;
    const char* text;
  } kCases[] = {{29, "Write fault"},
                {19, "Attempt to write on write-protected diskette"},
                {5, "Access denied"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    if (&c != kCases) Restart();
    console_.Keys(console::kDown, 3);
    console_.Plain(console::kTab);
    console_.PushPause();  // 0: the next write fails
    console_.PushText("1234");
    console_.Key(console::kDown);
    console_.PushPause();  // 1: held
    console_.Key(console::kDown);
    console_.PushPause();  // 2: written
    console_.AtNextWait([&] { system_.FailWrite(1, c.error); });
    RunBrowser();
    ASSERT_GE(console_.idle_count(), 3u);
    const console::ScreenBuffer& held = console_.IdleScreen(1);
    EXPECT_EQ(held.RowText(25), db::Fit(std::string("ERROR: ") + c.text, 80));
    EXPECT_EQ(held.RowText(11).substr(6, 4), "1234");
    EXPECT_EQ(held.At(11, 7).attribute, 0x70) << "the cursor cell stays on the record";
    EXPECT_EQ(console_.BeepsBefore(1), 1);
    EXPECT_EQ(CursorRow(console_.IdleScreen(2)), 5);
    EXPECT_EQ(ReadImages(system_, "SWSKED").at(order_[3] - 1).substr(5, 4), "1234");
    ExpectIndexesRight();
  }
}

// A stop request (a termination signal) or a lost terminal in the middle of
// an edit ends the editor as Enter would, writes the record back with its
// index entries moved, and ends the program; after a lost terminal no exit
// screen is drawn.
TEST_F(WriteBackTest, StopInACellWritesTheEditBackAndEnds) {
  static const struct {
    const char* what;
    bool hang_up;
    int tabs;  // cells right of START
    const char* typed;
    size_t offset;  // of the field in the record image
    const char* stored;
  } kCases[] = {
      {"stop in a key field", false, 0, "9999", 1, "9999"},
      {"hang-up in a key field", true, 0, "9999", 1, "9999"},
      {"stop in a number, reformatted", false, 3, "7335", 29, "7335.0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (&c != kCases) Restart();
    console_.Key(console::kDown);
    for (int i = 0; i < c.tabs; ++i) console_.Plain(console::kTab);
    console_.PushText(c.typed);
    if (c.hang_up) {
      console_.PushPause();
      console_.PushText("1111");  // never read: the terminal is gone
      console_.AtNextWait([this] { console_.SetHungUp(); });
    }
    EXPECT_EQ(RunBrowser(), 0);
    const std::string image = ReadImages(system_, "SWSKED").at(order_[1] - 1);
    EXPECT_EQ(image.substr(c.offset, std::string(c.stored).size()), c.stored);
    ExpectIndexesRight();
    EXPECT_EQ(console_.lines_after_exit().empty(), c.hang_up);
    if (!c.hang_up) {
      EXPECT_EQ(console_.lines_after_exit().at(3),
                "Every change was written to the database files as it was made.");
    }
  }
}

// A key the write-back refuses when the program is stopped leaves the files
// as they were; the program still ends.
TEST_F(WriteBackTest, StopWithARefusedKeyLeavesTheFilesAsTheyWere) {
  const std::string old_start = StartOf(order_[1]);
  console_.Key(console::kDown);
  console_.PushText(StartOf(order_[5]));
  EXPECT_EQ(RunBrowser(), 0);
  EXPECT_EQ(StoredStart(order_[1]), old_start);
  ExpectIndexesRight();
  EXPECT_EQ(console_.restores(), 1);
  ASSERT_GE(console_.lines_after_exit().size(), 4u);
  EXPECT_EQ(console_.lines_after_exit()[3], "The edit of record " + std::to_string(order_[1]) +
                                                " was not written; every other change was.");
}

// When the write-back a stop request runs fails part way (here the record
// reached the cache and its entry moved, but the write to the disk failed),
// the record keeps its old image and its old entries.
TEST_F(WriteBackTest, StopWithAFailedWriteBackKeepsTheOldRecord) {
  const std::string old_start = StartOf(order_[1]);
  console_.Key(console::kDown);
  console_.PushText("9999");
  console_.PushPause();
  console_.AtNextWait([this] { system_.FailWrite(1, table::kWriteFault); });
  EXPECT_EQ(RunBrowser(), 0);
  EXPECT_EQ(console_.beeps(), 1) << "the failure was shown";
  EXPECT_EQ(StoredStart(order_[1]), old_start);
  ExpectIndexesRight();
}

}  // namespace
}  // namespace app::testing
