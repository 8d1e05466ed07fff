/*
 * Runs the append command on small station files and on the sample schedule, and reads the result
 * back with dump, keys and check. Refused appends are compared with a snapshot from Files(), which
 * must not change. The fault tests first make one undisturbed append to learn its writes, its
 * syncs and the files it leaves. They then repeat it with a failure or a kill at each of those
 * points, and accept only the state before or the state after, with no journal left over.
 */
#include "tools/append_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "console/fault_system.h"
#include "db/journal_system.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

using AppendCommandTest = StationFileTest;

// The file starts with three records, so the appends get 4 and 5. The lower-case station= also
// shows that field names match in either case.
TEST_F(AppendCommandTest, AddsARecordWithTheNamedFieldsAndTheOthersBlank) {
  SwdbRun run = Swdb({"append", "S.DBF", "station=DW", "FREQ=7", "--index", "BYSTAT.NDX", "--index",
                      "BYFREQ.NDX"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "4\n");
  // The two UTF-8 bytes of the umlaut become one CP437 character, so the value takes three of the
  // field's six positions and dump shows three blanks after it.
  run = Swdb({"append", "S.DBF", "STATION=B\xC3\xA4r", "ON=y", "--index", "BYSTAT.NDX", "--index",
              "BYFREQ.NDX"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "5\n");
  EXPECT_EQ(Swdb({"dump", "S.DBF"}).out,
            "1\t \tBBC   \t  1.50\tT\n"
            "2\t \tVOA   \t  2.00\tF\n"
            "3\t \tRNZ   \t  3.00\tT\n"
            "4\t \tDW    \t  7.00\t \n"
            "5\t \tB\xC3\xA4r   \t      \tY\n");
  // Entries come in key order, not record order: the CP437 byte of the umlaut is larger than any
  // ASCII letter, so record 5 sorts after BBC but still before DW.
  EXPECT_EQ(Swdb({"keys", "BYSTAT.NDX"}).out,
            "1\tBBC   \n5\tB\xC3\xA4r   \n4\tDW    \n3\tRNZ   \n2\tVOA   \n");
  // Record 5 was given no FREQ; its blank field is indexed as 0 and so comes ahead of 1.5.
  EXPECT_EQ(Swdb({"keys", "BYFREQ.NDX"}).out, "5\t 0\n1\t 1.5\n2\t 2\n3\t 3\n4\t 7\n");
  const SwdbRun check = Swdb({"check", "S.DBF", "BYSTAT.NDX", "BYFREQ.NDX"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

// A blank field is a key like any other: a second record without a
// station is a duplicate in the unique index.
TEST_F(AppendCommandTest, ABlankKeyIsADuplicateTheSecondTime) {
  SwdbRun run = Swdb({"append", "S.DBF", "FREQ=9", "--index", "BYSTAT.NDX"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "4\n");
  // Taken after the first append, which is meant to stay; only the second one must leave no trace.
  const std::string before = Files();
  run = Swdb({"append", "S.DBF", "FREQ=8", "--index", "BYSTAT.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "swdb: BYSTAT.NDX: Duplicate key not allowed (124)\n");
  EXPECT_EQ(Files(), before);
}

// Exit code 2 goes with arguments that are malformed in themselves, such as 1a for a number; 1
// goes with well-formed ones that the files turn down. FREQ=1000 is of the second kind: with its 2
// decimals it is 1000.00, 7 characters for a width of 6. The name byfreq counts as BYFREQ.NDX, so
// neither case nor a left-out extension hides an index named twice.
TEST_F(AppendCommandTest, RefusedAppendsWriteNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* error;
  };
  const Case kCases[] = {
      {{"append", "S.DBF", "STATION=VOA", "--index", "BYSTAT.NDX"},
       1,
       "swdb: BYSTAT.NDX: Duplicate key not allowed (124)\n"},
      {{"append", "S.DBF", "STATION=DEUTSCHE WELLE"},
       1,
       "swdb: STATION: the value is 14 characters, the field holds 6\n"},
      {{"append", "S.DBF", "STATION=DW", "FREQ=1000"},
       1,
       "swdb: FREQ: 1000 does not fit the field's width of 6 (2 decimals)\n"},
      {{"append", "S.DBF", "FREQ=1a"}, 2, "swdb: append: not a number for FREQ: 1a\n"},
      {{"append", "S.DBF", "ON=x"},
       2,
       "swdb: append: not a logical value (Y, N, T or F) for ON: x\n"},
      {{"append", "S.DBF", "NOSUCH=1"}, 1, "swdb: S.DBF: Field not found in database (119)\n"},
      {{"append", "S.DBF", "FREQ"}, 2, "swdb: append: expected FIELD=VALUE in CP437 text: FREQ\n"},
      {{"append", "S.DBF", "STATION=\xE2\x82\xAC"},
       2,
       "swdb: append: expected FIELD=VALUE in CP437 text: STATION=\xE2\x82\xAC\n"},
      {{"append", "S.DBF"}, 2, "swdb: append: expected FILE.DBF FIELD=VALUE...\n"},
      {{"append", "S.DBF", "FREQ=1", "--index"}, 2, "swdb: append: option --index needs a value\n"},
      {{"append", "S.DBF", "FREQ=1", "--index", "BYFREQ.NDX", "--index", "byfreq"},
       2,
       "swdb: byfreq: the same index is named twice\n"},
      {{"append", "NONE.DBF", "FREQ=1"}, 1, "swdb: NONE.DBF: File not found (2)\n"},
  };
  // One snapshot serves all cases, since none of them may change a file; a case that did would
  // show in the comparison after the loop.
  const std::string before = Files();
  for (const Case& c : kCases) {
    const SwdbRun run = Swdb(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.error;
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "S.JNL"));
}

// Appended to the sample schedule without --index, a broadcast gets its
// entries in both indexes the schedule keeps.
TEST(AppendCommandSampleTest, KeepsThePairIndexesOfTheSchedule) {
  TempDir dir;
  ASSERT_EQ(RunSwdb({"sample", "."}, dir.path()).exit_code, 0);
  const SwdbRun run = RunSwdb({"append", "SWSKED.DBF", "START=0130", "STOP=0200", "FREQ=9420",
                               "STATION=Radio Zulu", "LANGUAGE=English", "TARGET=Europe"},
                              dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Drops the newline after the record number, so that the number can be searched for in the
  // output of keys.
  const std::string number = run.out.substr(0, run.out.size() - 1);
  const SwdbRun check = RunSwdb({"check", "SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"}, dir.path());
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // The key is the start time followed by the frequency, so this entry is found only if both
  // fields reached the index.
  EXPECT_NE(RunSwdb({"keys", "TIMESKED.NDX"}, dir.path()).out.find(number + "\t0130  9420.0\n"),
            std::string::npos);
  // The station was given as Radio Zulu, but this index holds it in upper case.
  EXPECT_NE(RunSwdb({"keys", "SWSKED.NDX"}, dir.path())
                .out.find(number + "\tRADIO ZULU              0130\n"),
            std::string::npos);
  const SwdbRun dx = RunSwdb(
      {"append", "DXSHOWS.DBF", "DAY=Sun", "START=1200", "STATION=Radio Zulu", "PROGRAM=DX Corner"},
      dir.path());
  ASSERT_EQ(dx.exit_code, 0) << dx.err;
  const SwdbRun dx_check =
      RunSwdb({"check", "DXSHOWS.DBF", "TIMEDX.NDX", "DXSHOWS.NDX"}, dir.path());
  EXPECT_EQ(dx_check.exit_code, 0) << dx_check.out << dx_check.err;
}

// The append run in this process on a System that fails or stops at a
// chosen write or sync.
class AppendFaultsTest : public AppendCommandTest {
 protected:
  // The data file's header holds a date, so every run gets the same day; otherwise a run after
  // midnight could differ from after_ without any fault.
  static constexpr console::Date kToday = {2026, 12, 22};
  // Starts with the data file and not with the word append, because AppendCommand is called
  // directly and takes only what follows the command's name.
  const std::vector<std::string> kAppend = {"S.DBF",      "STATION=DW", "FREQ=7",    "--index",
                                            "BYSTAT.NDX", "--index",    "BYFREQ.NDX"};

  // What one append did; the write and sync counts of the undisturbed run become the limits of the
  // loops over nth.
  struct Run {
    int exit_code = 0;
    int open_files = 0;
    int writes = 0;
    int syncs = 0;
  };

  // Runs the append; arm sets the fault up.
  template <typename Arm>
  Run Append(Arm arm) {
    // A new system for each run, so that its calls are counted from the start and a fault set for
    // the nth call means the nth call of this append.
    console::FaultSystem system;
    system.SetToday(kToday);
    arm(system);
    Run run;
    std::string err;
    run.exit_code = RunInProcess(system, AppendCommand, kAppend, dir_.path(), err);
    run.open_files = system.open_files();
    run.writes = system.write_calls();
    run.syncs = system.sync_calls();
    return run;
  }

  // The undisturbed append leaves the files in the after state, so each pass of the tests begins
  // with PutBack. If before_ and after_ were equal, the comparisons below would prove nothing,
  // hence the last assertion.
  void SetUp() override {
    AppendCommandTest::SetUp();
    before_ = Files();
    const Run whole = Append([](console::FaultSystem&) {});
    ASSERT_EQ(whole.exit_code, 0);
    writes_ = whole.writes;
    syncs_ = whole.syncs;
    after_ = Files();
    ASSERT_NE(after_, before_);
  }
  void PutBack() {
    for (const char* name : {"S.DBF", "BYSTAT.NDX", "BYFREQ.NDX"}) {
      std::filesystem::remove(dir_ / name);
    }
    // Calls the base fixture's SetUp by name; the one of this class would run the undisturbed
    // append again.
    AppendCommandTest::SetUp();
    ASSERT_EQ(Files(), before_);
  }

  std::string before_, after_;
  int writes_ = 0;
  int syncs_ = 0;
};

TEST_F(AppendFaultsTest, AFailingWriteOrSyncLeavesTheFilesAsBeforeOrAfter) {
  // Guards against loops that pass because they hardly run: one data file and two indexes change,
  // which takes at least three writes.
  ASSERT_GE(writes_, 3);
  for (const bool sync : {false, true}) {
    // With sync false, nth runs over the writes; with sync true, over the syncs.
    for (int nth = 1; nth <= (sync ? syncs_ : writes_); ++nth) {
      PutBack();
      const Run run = Append([&](console::FaultSystem& system) {
        if (sync) {
          system.FailSync(nth, table::kWriteFault);
        } else {
          system.FailWrite(nth, table::kWriteFault);
        }
      });
      EXPECT_EQ(run.open_files, 0) << nth;
      const std::string now = Files();
      EXPECT_TRUE(now == before_ || now == after_) << "sync " << sync << " nth " << nth;
      // A command that reports failure must have undone everything. The after state is accepted
      // only together with exit code 0.
      if (run.exit_code != 0) {
        EXPECT_EQ(now, before_) << "sync " << sync << " nth " << nth;
      }
      EXPECT_FALSE(std::filesystem::exists(dir_ / "S.JNL")) << nth;
    }
  }
}

TEST_F(AppendFaultsTest, AKillAtAnyWriteLeavesTheFilesAsBeforeOrAfter) {
  bool rolled_back = false;
  // Goes one past the last write, so that the final pass meets no kill and the child can end
  // normally.
  for (int nth = 1; nth <= writes_ + 1; ++nth) {
    PutBack();
    // The kill ends the whole process, so the append runs in a child. It works on the same
    // directory, where the parent then looks at what is left.
    const pid_t child = fork();
    if (child == 0) {
      const Run run = Append([nth](console::FaultSystem& system) { system.KillAtWrite(nth); });
      // Ends the child at once, without running the exit handlers or the remaining tests it copied
      // from the parent.
      _exit(run.exit_code);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    const bool killed = WIFSIGNALED(wait_status);
    if (!killed) {
      EXPECT_EQ(WEXITSTATUS(wait_status), 0) << nth;
    }
    // The next program to open the files plays a left journal back.
    const SwdbRun check = Swdb({"check", "S.DBF", "BYSTAT.NDX", "BYFREQ.NDX"});
    EXPECT_EQ(check.exit_code, 0) << nth << check.out << check.err;
    if (check.err.find("rolled back") != std::string::npos) rolled_back = true;
    // Read only after check has run, since that is what rolls a half-done append back.
    const std::string now = Files();
    EXPECT_TRUE(now == before_ || now == after_) << "killed at write " << nth;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "S.JNL")) << nth;
    if (!killed) break;
  }
  // At least one kill must have left a journal that was played back; without this the test could
  // pass with the recovery never used.
  EXPECT_TRUE(rolled_back);
}

}  // namespace
}  // namespace tools::testing
