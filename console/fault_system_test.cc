/*
 * Checks the planned faults, counters and fixed answers of FaultSystem on real files in a
 * temporary directory. The fixture creates one file through the system under test, so each test
 * starts with one open file and one counted open, while the read, write, sync and rename counts
 * are still 0.
 */
#include "console/fault_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/temp_dir_test_util.h"

namespace console {
namespace {

namespace fs = std::filesystem;

class FaultSystemTest : public testing::TempDirTest {
 protected:
  void SetUp() override { ASSERT_EQ(system_.CreateFile(Path("F.DBF"), file_), 0); }
  void TearDown() override { system_.CloseFile(file_); }

  FaultSystem system_;
  OsFile file_ = -1;
};

TEST_F(FaultSystemTest, FailsTheChosenWriteOnlyAndCountsEveryCall) {
  system_.FailWrite(2, 29);
  EXPECT_EQ(system_.WriteFile(file_, "a", 1), 0);
  EXPECT_EQ(system_.WriteFile(file_, "b", 1), 29);
  EXPECT_EQ(system_.WriteFile(file_, "c", 1), 0);
  EXPECT_EQ(system_.write_calls(), 3);
  // Only "a" and "c" reached the file; the struck write still took number 2 in the count.
  EXPECT_EQ(fs::file_size(dir_ / "F.DBF"), 2u);
}

TEST_F(FaultSystemTest, FailsTheChosenRenameAndRenamesNothing) {
  system_.FailRename(2, 5);
  EXPECT_EQ(system_.RenameFile(Path("F.DBF"), Path("G.DBF")), 0);
  // The first rename used up number 1, so this one is struck and G.DBF keeps its name.
  EXPECT_EQ(system_.RenameFile(Path("G.DBF"), Path("H.DBF")), 5);
  EXPECT_TRUE(fs::exists(dir_ / "G.DBF"));
  EXPECT_EQ(system_.rename_calls(), 2);
}

// Each file and the directory of a call that syncs them together is a
// sync of its own: a fault takes its place, and the rest still reach the
// system below.
TEST_F(FaultSystemTest, EverySyncOfACallTogetherCountsAndTheRestGoOn) {
  auto owned = std::make_unique<FaultSystem>();
  // Taken before ownership moves into faults; it stays valid as long as faults lives.
  FaultSystem& below = *owned;
  FaultSystem faults(std::move(owned));
  OsFile other = -1;
  ASSERT_EQ(faults.CreateFile(Path("G.NDX"), other), 0);
  faults.FailSync(2, 29);
  faults.FailSync(3, 5);
  // file_ is sync 1, other 2 and the directory 3. Faults strike 2 and 3, so the earlier error, 29,
  // is the answer and only file_ is passed below. That file_ was opened through system_ does not
  // matter, as syncing does not consult the records of open files.
  EXPECT_EQ(faults.SyncTogether({file_, other}, Path("F.DBF")), 29);
  EXPECT_EQ(faults.sync_calls(), 3);
  EXPECT_EQ(below.sync_calls(), 1);
  // A failure below is the answer when no fault strikes in the call.
  below.FailSync(2, 30);
  // One sync had reached below, so its fault sits at its number 3: file_ is 2 and other is 3.
  EXPECT_EQ(faults.SyncTogether({file_, other}, ""), 30);
  EXPECT_EQ(faults.sync_calls(), 5);
  EXPECT_EQ(below.sync_calls(), 3);
  // A call whose every sync is struck passes nothing on.
  faults.FailSync(1, 29);
  EXPECT_EQ(faults.SyncTogether({other}, ""), 29);
  EXPECT_EQ(below.sync_calls(), 3);
  faults.CloseFile(other);
}

TEST_F(FaultSystemTest, UniqueNumbersGivenComeFirst) {
  system_.SetUniqueNumbers({7, 3});
  EXPECT_EQ(system_.UniqueNumber(), 7u);
  EXPECT_EQ(system_.UniqueNumber(), 3u);
  // Both given numbers are spent, so these two come from the base and must differ.
  EXPECT_NE(system_.UniqueNumber(), system_.UniqueNumber());
}

TEST_F(FaultSystemTest, FailsTheChosenReadAndTransfersNothing) {
  ASSERT_EQ(system_.WriteFile(file_, "abc", 3), 0);
  system_.FailRead(1, 30);
  // Both faults count from the same point, with no reads made yet, so they strike reads 1 and 3
  // and leave 2 to succeed.
  system_.FailRead(3, 21);
  char buffer[4];
  // Starts at a value other than 0 so that the struck read is seen to clear it.
  size_t done = 7;
  // The write left the position at the end of the file, where a read would find nothing.
  ASSERT_EQ(system_.SeekFile(file_, 0), 0);
  EXPECT_EQ(system_.ReadFile(file_, buffer, 3, done), 30);
  EXPECT_EQ(done, 0u);
  // The struck read did not move the position, so all three bytes are still ahead.
  EXPECT_EQ(system_.ReadFile(file_, buffer, 3, done), 0);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(system_.ReadFile(file_, buffer, 3, done), 21);
  EXPECT_EQ(system_.read_calls(), 3);
}

TEST_F(FaultSystemTest, FailsTheChosenOpenAndCountsOpenFiles) {
  EXPECT_EQ(system_.open_files(), 1);
  const std::string name = Path("F.DBF");
  // The fixture's CreateFile was open 1, so this strikes open 3: OpenFile is 2 and CreateFile 3,
  // which shows that the kinds share a count.
  system_.FailOpen(2, 5);
  OsFile first = -1;
  OsFile second = -1;
  ASSERT_EQ(system_.OpenFile(name, first), 0);
  EXPECT_EQ(system_.CreateFile(name, second), 5);
  EXPECT_EQ(system_.open_files(), 2);
  system_.CloseFile(first);
  EXPECT_EQ(system_.open_files(), 1);
  // The fault was removed when it struck, so opening works again.
  ASSERT_EQ(system_.OpenFile(name, second), 0);
  system_.CloseFile(second);
}

TEST_F(FaultSystemTest, EnvironmentOverridesHideAndReplaceTheProcessValue) {
  setenv("SWB_FAULT_TEST", "process", 1);
  EXPECT_EQ(system_.EnvironmentValue("SWB_FAULT_TEST"), "process");
  system_.SetEnvironment("SWB_FAULT_TEST", std::nullopt);
  // The process still holds the variable; the nullopt entry alone hides it.
  EXPECT_EQ(system_.EnvironmentValue("SWB_FAULT_TEST"), std::nullopt);
  system_.SetEnvironment("DBPOOL", "16");
  EXPECT_EQ(system_.EnvironmentValue("DBPOOL"), "16");
  unsetenv("SWB_FAULT_TEST");
}

TEST_F(FaultSystemTest, FixedDateAndTime) {
  system_.SetToday(Date{1999, 12, 31});
  system_.SetTimeOfDay("23:59:58");
  const Date today = system_.Today();
  EXPECT_EQ(today.year, 1999);
  EXPECT_EQ(today.month, 12);
  EXPECT_EQ(today.day, 31);
  EXPECT_EQ(system_.TimeOfDay(), "23:59:58");
  system_.SetUtcNow(UtcMoment{Date{2000, 1, 1}, 6, 4, 59, 58});
  const UtcMoment utc = system_.UtcNow();
  EXPECT_EQ(utc.date.year, 2000);
  EXPECT_EQ(utc.weekday, 6);
  EXPECT_EQ(utc.hour, 4);
  EXPECT_EQ(utc.minute, 59);
  // The local clock stays as it was set.
  EXPECT_EQ(system_.TimeOfDay(), "23:59:58");
  system_.SetMillisToNextSecond(250);
  EXPECT_EQ(system_.MillisToNextSecond(), 250);
}

TEST_F(FaultSystemTest, PoolLimit) {
  system_.LimitPool(16);
  EXPECT_EQ(system_.LargestPoolKb(), 16u);
  // 16 and 17 test both sides of the limit, which is itself allowed.
  EXPECT_EQ(system_.AllocatePool(17), nullptr);
  EXPECT_NE(system_.AllocatePool(16), nullptr);
}

}  // namespace
}  // namespace console
