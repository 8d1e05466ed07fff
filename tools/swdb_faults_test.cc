// swdb's commands run in-process on a System that fails a chosen write or
// read: every failure is reported with the file it concerns, no file is
// left open, and an index build that fails leaves the old index alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "console/fault_system.h"
#include "db/journal_system.h"
#include "tools/create_index_command.h"
#include "tools/set_command.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 8, 0}, {"FREQ", 'N', 6, 1}};

struct FaultRun {
  int exit_code = 0;
  std::string err;
  int open_files = 0;
  bool struck = false;  // the fault was reached
};

class SwdbFaultsTest : public SwdbTest {
 protected:
  void SetUp() override {
    std::vector<std::string> records;
    for (int i = 0; i < 300; ++i) {
      records.push_back(Record(' ', kFields, {"N" + std::to_string(i * 7919 % 300), "1.0"}));
    }
    engine_.MakeDataFile(dir_ / "F.DBF", kFields, records);
    ASSERT_EQ(Swdb({"create-index", "F.DBF", "F.NDX", "NAME"}).exit_code, 0);
  }

  // Runs command with the nth read or write from its start failing with
  // kWriteFault.
  FaultRun Run(CommandFunction command, const std::vector<std::string>& arguments, int nth,
               bool fail_read) {
    console::FaultSystem system;
    if (fail_read) {
      system.FailRead(nth, table::kWriteFault);
    } else {
      system.FailWrite(nth, table::kWriteFault);
    }
    FaultRun run;
    run.exit_code = RunInProcess(system, command, arguments, dir_.path(), run.err);
    run.open_files = system.open_files();
    run.struck = (fail_read ? system.read_calls() : system.write_calls()) >= nth;
    return run;
  }
};

TEST_F(SwdbFaultsTest, FailedIndexBuildLeavesTheOldIndex) {
  const std::string old_index = ReadWholeFile(dir_ / "F.NDX");
  for (const bool fail_read : {false, true}) {
    for (int nth = 1;; ++nth) {
      const FaultRun run = Run(CreateIndexCommand, {"F.DBF", "F.NDX", "FREQ"}, nth, fail_read);
      EXPECT_EQ(run.open_files, 0) << nth;
      if (!run.struck) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        break;
      }
      ASSERT_EQ(run.exit_code, 1) << nth << (fail_read ? " read" : " write");
      EXPECT_TRUE(run.err == "swdb: F.NDX: Write fault (29)\n" ||
                  run.err == "swdb: F.DBF: Write fault (29)\n")
          << run.err;
      EXPECT_EQ(ReadWholeFile(dir_ / "F.NDX"), old_index) << nth;
      EXPECT_FALSE(std::filesystem::exists(dir_ / "F.NDX.TMP")) << nth;
    }
    // The last run succeeded: put the old index back for the next sweep.
    WriteWholeFile(dir_ / "F.NDX", old_index);
  }
}

// Each close that fails is tried once more, so a single failed write never
// leaves the data file and the index disagreeing. (The data file's end byte
// and cut are not reported when they fail.)
TEST_F(SwdbFaultsTest, FailedWriteBackIsReportedAndTheFilesAgree) {
  for (const bool fail_read : {false, true}) {
    for (int nth = 1;; ++nth) {
      const FaultRun run = Run(
          SetCommand, {"F.DBF", "5", "NAME=ZZ" + std::to_string(nth), "FREQ=2", "--index", "F.NDX"},
          nth, fail_read);
      EXPECT_EQ(run.open_files, 0) << nth;
      if (run.exit_code != 0) {
        EXPECT_EQ(run.exit_code, 1) << nth;
        EXPECT_TRUE(run.err == "swdb: F.NDX: Write fault (29)\n" ||
                    run.err == "swdb: F.DBF: Write fault (29)\n")
            << run.err;
      }
      const SwdbRun check = Swdb({"check", "F.DBF", "F.NDX"});
      EXPECT_EQ(check.exit_code, 0) << nth << check.out << check.err;
      if (!run.struck) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace tools::testing
