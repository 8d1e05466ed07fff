// swdb beside another program that has the sample database open: writers
// are refused with the file's name, readers go on; a change keeps every
// index of the schedule without being told; a journal a killed writer left
// is played back by the next command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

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

}  // namespace
}  // namespace tools::testing
