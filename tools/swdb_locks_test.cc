// swdb beside another program that has the sample database open: writers
// are refused with the file's name, readers go on; a change keeps every
// index of the schedule without being told; a journal a killed writer left
// is played back by the next command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/journal.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

class SwdbLocksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunSwdb({"sample", "."}, dir_.path()).exit_code, 0); }
  SwdbRun Swdb(const std::vector<std::string>& arguments) {
    return RunSwdb(arguments, dir_.path());
  }
  std::string Files() const {
    return ReadWholeFile(dir_ / "SWSKED.DBF") + ReadWholeFile(dir_ / "TIMESKED.NDX") +
           ReadWholeFile(dir_ / "SWSKED.NDX");
  }
  TempDir dir_;
};

TEST_F(SwdbLocksTest, WritersAreRefusedWhileAnotherProgramHoldsTheFiles) {
  const int held = open((dir_.path() + "/SWSKED.DBF").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::string before = Files();
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } refused[] = {
      {{"set", "SWSKED.DBF", "12", "FREQ=9420"},
       "swdb: Changes are refused: SWSKED.DBF is being used by another program.\n"},
      {{"delete", "SWSKED.DBF", "12"},
       "swdb: Changes are refused: SWSKED.DBF is being used by another program.\n"},
      {{"reindex", "SWSKED.DBF", "TIMESKED.NDX"},
       "swdb: SWSKED.DBF: the file is being used by another program\n"},
      {{"create-index", "SWSKED.DBF", "FREQ.NDX", "STR(FREQ,8,1)"},
       "swdb: SWSKED.DBF: the file is being used by another program\n"},
  };
  for (const auto& c : refused) {
    const SwdbRun run = Swdb(c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.arguments[0];
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "FREQ.NDX"));
  for (const std::vector<std::string>& reading :
       {std::vector<std::string>{"dump", "SWSKED.DBF", "--index", "TIMESKED.NDX"},
        {"check", "SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"},
        {"keys", "SWSKED.NDX"},
        {"info", "SWSKED.DBF"},
        {"eval", "SWSKED.DBF", "START", "--record", "1"}}) {
    const SwdbRun run = Swdb(reading);
    EXPECT_EQ(run.exit_code, 0) << reading[0] << run.err;
  }
  close(held);
  EXPECT_EQ(Swdb({"set", "SWSKED.DBF", "12", "FREQ=9420"}).exit_code, 0);
}

TEST_F(SwdbLocksTest, AnIndexInUseIsNotReplaced) {
  const int held = open((dir_.path() + "/TIMESKED.NDX").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const SwdbRun run = Swdb({"reindex", "SWSKED.DBF", "TIMESKED.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: TIMESKED.NDX: the file is being used by another program\n");
  close(held);
}

// Without --index, a key change still moves the record in both indexes of
// the schedule.
TEST_F(SwdbLocksTest, SetKeepsEveryIndexOfTheSchedule) {
  for (const char* assignment : {"START=2359", "STATION=Zulu Radio", "FREQ=29999"}) {
    const SwdbRun run = Swdb({"set", "SWSKED.DBF", "12", assignment});
    ASSERT_EQ(run.exit_code, 0) << assignment << run.err;
  }
  const SwdbRun check = Swdb({"check", "SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SWSKED.JNL"));
}

TEST_F(SwdbLocksTest, AJournalLeftBehindIsPlayedBackByTheNextCommand) {
  // What a writer killed in the middle of its change leaves: the journal
  // of the bytes it was overwriting, and those bytes half overwritten.
  const std::string data = ReadWholeFile(dir_ / "SWSKED.DBF");
  db::JournalFile saved{"SWSKED.DBF", static_cast<uint32_t>(data.size()), {}};
  saved.ranges.push_back({1024, data.substr(1024, 512)});
  {
    std::string damaged = data;
    damaged.replace(1024, 512, std::string(512, '#'));
    std::ofstream(dir_ / "SWSKED.DBF", std::ios::binary | std::ios::trunc) << damaged;
    std::ofstream(dir_ / "SWSKED.JNL", std::ios::binary) << db::EncodeJournal({saved});
  }
  const SwdbRun run = Swdb({"dump", "SWSKED.DBF"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "swdb: An interrupted change of SWSKED.DBF was rolled back from its journal.\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "SWSKED.DBF"), data);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SWSKED.JNL"));
}

// A database the user cannot write: files of mode 0444 (read by another
// user when the tests run as root), or a read-only mount of its directory.
class SwdbReadOnlyTest : public SwdbLocksTest {
 protected:
  // Runs swdb in directory as a user who cannot write the files.
  SwdbRun AsReader(const std::vector<std::string>& arguments, const std::string& directory) {
    if (geteuid() != 0) return RunSwdb(arguments, directory);
    std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                          SWB_BINARY_DIR "/bin/swdb"};
    as_nobody.insert(as_nobody.end(), arguments.begin(), arguments.end());
    return RunProgram("setpriv", as_nobody, directory);
  }
  void ExpectReadButNotChanged(const std::string& directory) {
    for (const std::vector<std::string>& reading :
         {std::vector<std::string>{"dump", "SWSKED.DBF", "--index", "TIMESKED.NDX"},
          {"check", "SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"},
          {"keys", "SWSKED.NDX"},
          {"info", "SWSKED.DBF"}}) {
      const SwdbRun run = AsReader(reading, directory);
      EXPECT_EQ(run.exit_code, 0) << reading[0] << run.err;
      // Nothing on err but check's line that all is well.
      EXPECT_TRUE(reading[0] == "check" ? run.err.ends_with(": no problems\n") : run.err.empty())
          << reading[0] << run.err;
    }
    EXPECT_EQ(AsReader({"dump", "SWSKED.DBF"}, directory).out.size(),
              Swdb({"dump", "SWSKED.DBF"}).out.size());
    const SwdbRun set = AsReader({"set", "SWSKED.DBF", "3", "FREQ=9420"}, directory);
    EXPECT_EQ(set.exit_code, 1);
    EXPECT_EQ(set.err, "swdb: Changes are refused: SWSKED.DBF cannot be written here.\n");
  }
};

TEST_F(SwdbReadOnlyTest, FilesOfMode0444AreReadAndNeverChanged) {
  const std::string before = Files();
  // Output files of the run are written beside the database: the directory
  // stays writable, the files do not.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0777));
  for (const char* name : {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"}) {
    std::filesystem::permissions(dir_ / name, std::filesystem::perms(0444));
  }
  ExpectReadButNotChanged(dir_.path());
  EXPECT_EQ(Files(), before);
}

TEST_F(SwdbReadOnlyTest, AReadOnlyMountIsReadAndNeverChanged) {
  TempDir mount_point;
  const std::string bind = "mount --bind " + dir_.path() + " " + mount_point.path() +
                           " 2>/dev/null && mount -o remount,ro,bind " + mount_point.path() +
                           " 2>/dev/null";
  if (std::system(bind.c_str()) != 0) {
    std::system(("umount " + mount_point.path() + " 2>/dev/null").c_str());
    GTEST_SKIP() << "no read-only bind mount here";
  }
  const std::string before = Files();
  // The run's output files need a writable directory: swdb runs in the
  // writable original and names the files through the mount.
  for (const std::vector<std::string>& reading :
       {std::vector<std::string>{"dump", mount_point / "SWSKED.DBF", "--index",
                                 mount_point / "TIMESKED.NDX"},
        {"check", mount_point / "SWSKED.DBF", mount_point / "TIMESKED.NDX",
         mount_point / "SWSKED.NDX"}}) {
    const SwdbRun run = Swdb(reading);
    EXPECT_EQ(run.exit_code, 0) << reading[0] << run.err;
  }
  const SwdbRun set = Swdb({"set", mount_point / "SWSKED.DBF", "3", "FREQ=9420"});
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_EQ(set.err, "swdb: Changes are refused: SWSKED.DBF cannot be written here.\n");
  std::system(("umount " + mount_point.path()).c_str());
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace tools::testing
