// swdb pack: the records marked deleted removed and every index rebuilt,
// with swdb check and independent readers (dbfread and python3-dbf,
// through tools/oracle/dbf_oracle.py) agreeing afterwards; the refusals;
// and a failure or a kill at any write, sync or rename leaving the old
// database or the new one.
#include "tools/pack_command.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "console/cp437.h"
#include "console/fault_system.h"
#include "db/journal_system.h"
#include "table/byte_order.h"
#include "tools/database_test_util.h"
#include "tools/swdb_test_util.h"
#include "tools/swdb_text.h"

namespace tools::testing {
namespace {

// The widths fix the record layout the tests cut apart: the deletion byte at 0, NAME at bytes 1 to
// 10, FREQ at 11 to 17. Changing a width means changing the substr offsets below too.
const std::vector<FieldLayout> kFields = {{"NAME", 'C', 10, 0}, {"FREQ", 'N', 7, 1}};
constexpr int kRecords = 20;
constexpr int kLeft = 14;  // every third record is marked deleted

// Marks 3, 6, 9, 12, 15 and 18: six of the twenty records, which leaves kLeft.
bool Deleted(int i) { return i % 3 == 0; }

// Names out of record order; record 1's holds the CP437 byte 0x84 (a-umlaut).
std::string Name(int i) { return i == 1 ? "B\x84r" : "S" + std::to_string(i * 7 % kRecords); }
// Falls as the record number rises, from 8990.5 for record 1 to 8800.5 for record 20, so the order
// of the FREQ index is the reverse of record order.
std::string Frequency(int i) { return std::to_string(9000 - i * 10) + ".5"; }
std::string Image(int i) {
  return Record(Deleted(i) ? '*' : ' ', kFields, {Name(i), Frequency(i)});
}

// P.DBF with NAME.NDX (by NAME) and FREQ.NDX (by FREQ, the older layout)
// in directory.
void MakeDatabase(const std::string& directory) {
  EngineFixture engine;
  std::vector<std::string> records;
  // The names are all different, because 7 and 20 have no common factor: record 2 is S14, record 3
  // is S1, record 20 is S0. The order of the keys is therefore settled by the keys alone.
  for (int i = 1; i <= kRecords; ++i) records.push_back(Image(i));
  engine.MakeDataFile(directory + "/P.DBF", kFields, records);
  ASSERT_EQ(RunSwdb({"create-index", "P.DBF", "NAME.NDX", "NAME"}, directory).exit_code, 0);
  ASSERT_EQ(
      RunSwdb({"create-index", "P.DBF", "FREQ.NDX", "FREQ", "--type", "2"}, directory).exit_code,
      0);
}

// Serves the command line as it stands; PackFaultsTest::Pack drops the first word, because
// PackCommand takes only what follows the command name.
const std::vector<std::string> kPack = {"pack",     "P.DBF",   "--index",
                                        "NAME.NDX", "--index", "FREQ.NDX"};

class PackCommandTest : public SwdbTest {
 protected:
  void SetUp() override { MakeDatabase(dir_.path()); }
};

TEST_F(PackCommandTest, RemovesTheMarkedRecordsAndRebuildsEveryIndex) {
  // Taken before the pack, so that the rebuilt indexes can be held against the headers they had.
  const std::string name_info = Swdb({"info", "NAME.NDX"}).out;
  const std::string freq_info = Swdb({"info", "FREQ.NDX"}).out;
  const SwdbRun run = Swdb(kPack);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "swdb pack: P.DBF: 6 records removed, 14 left, 2 indexes rebuilt\n");
  EXPECT_EQ(run.err, "");

  // Three expected listings grow in one loop: dump for swdb's own rows, live for the oracle's rows
  // and names for its code page listing, which starts with a heading for each reader.
  std::string dump, live, names = "python3-dbf cp437\ndbfread cp437\n";
  int number = 0;
  for (int i = 1; i <= kRecords; ++i) {
    if (Deleted(i)) continue;
    const std::string image = Image(i);
    const std::string name = console::Cp437TextToUtf8(image.substr(1, 10));
    // Survivors are numbered afresh without gaps, in their old order: records 1, 2 and 4 become 1,
    // 2 and 3. The blank between the tabs is the deletion byte.
    dump += std::to_string(++number) + "\t \t" + name + "\t" + image.substr(11) + "\n";
    live += "live\t" + name + "\t" + image.substr(11) + "\n";
    names += TrimRight(name) + "\n";
  }
  EXPECT_EQ(Swdb({"dump", "P.DBF"}).out, dump);
  const SwdbRun check = Swdb({"check", "P.DBF", "NAME.NDX", "FREQ.NDX"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // 28 entries are one for each of the 14 records in each of the two indexes.
  EXPECT_EQ(check.err, "swdb check: 14 records, 2 indexes, 28 entries: no problems\n");
  // Each index keeps its layout and key, and holds what a new one built
  // over the packed records holds.
  EXPECT_EQ(Swdb({"info", "NAME.NDX"}).out, name_info);
  EXPECT_EQ(Swdb({"info", "FREQ.NDX"}).out, freq_info);
  ASSERT_EQ(Swdb({"create-index", "P.DBF", "NEW.NDX", "NAME"}).exit_code, 0);
  EXPECT_EQ(Swdb({"keys", "NAME.NDX"}).out, Swdb({"keys", "NEW.NDX"}).out);
  // Uses the name NEW.NDX again, now for the FREQ key in the older layout, so there is a single
  // scratch index to remove before the directory is counted.
  ASSERT_EQ(Swdb({"create-index", "P.DBF", "NEW.NDX", "FREQ", "--type", "2"}).exit_code, 0);
  EXPECT_EQ(Swdb({"keys", "FREQ.NDX"}).out, Swdb({"keys", "NEW.NDX"}).out);
  std::filesystem::remove(dir_ / "NEW.NDX");
  // Nothing but the three files is left in the directory.
  EXPECT_EQ(DirectoryBytes(dir_.path()).size(), 3u);

  // The skip leaves the test at this point, so everything checked through swdb itself has already
  // been checked on a machine without the Python readers.
  if (RunProgram("/usr/bin/python3", {"-c", "import dbf, dbfread"}, dir_.path()).exit_code != 0) {
    GTEST_SKIP() << "python3-dbf and python3-dbfread (for /usr/bin/python3) are not installed";
  }
  const SwdbRun read =
      RunProgram("/usr/bin/python3",
                 {SWB_SOURCE_DIR "/tools/oracle/dbf_oracle.py", "read", "P.DBF"}, dir_.path());
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_TRUE(read.out.starts_with("records: 14\n")) << read.out;
  EXPECT_TRUE(read.out.ends_with("NAME\tC\t10\t0\nFREQ\tN\t7\t1\n" + live)) << read.out;
  const SwdbRun codepage =
      RunProgram("/usr/bin/python3",
                 {SWB_SOURCE_DIR "/tools/oracle/dbf_oracle.py", "codepage", "P.DBF"}, dir_.path());
  ASSERT_EQ(codepage.exit_code, 0) << codepage.err;
  EXPECT_EQ(codepage.out, names);
}

// Without --index the pair indexes of the schedule are rebuilt; one named
// as well, in whatever spelling, is rebuilt once.
TEST_F(PackCommandTest, RebuildsThePairIndexesOfTheSchedule) {
  // The fields come from the schedule's own layout, since its pair indexes are created from the
  // key expressions of that layout and need the fields these name.
  const std::vector<FieldLayout> fields(SwskedLayout().fields.begin(), SwskedLayout().fields.end());
  std::vector<std::string> records;
  for (int i = 1; i <= 9; ++i) {
    // Records 4 and 8 are marked, so 7 of the 9 stay. The first field is 1000 plus the remainder
    // of i * 37 by 9: record 1 gets 1001, record 8 gets 1008 and record 9 gets 1000, so the last
    // record holds the lowest value.
    records.push_back(Record(i % 4 == 0 ? '*' : ' ', fields,
                             {std::to_string(1000 + i * 37 % 9), "2400", Frequency(i),
                              "Station " + std::to_string(i % 5), "", "", "", "", "", ""}));
  }
  engine_.MakeDataFile(dir_ / "SWSKED.DBF", fields, records);
  for (const IndexLayout& index : SwskedLayout().indexes) {
    ASSERT_EQ(
        Swdb({"create-index", "SWSKED.DBF", std::string(index.name) + ".NDX", index.key_expression})
            .exit_code,
        0);
  }
  ASSERT_EQ(Swdb({"create-index", "SWSKED.DBF", "BYFREQ.NDX", "FREQ"}).exit_code, 0);
  // The lower-case name means the pair index TIMESKED.NDX, which pack takes up anyway. The count
  // of 2 in the expected line shows that it was not rebuilt a second time.
  SwdbRun run = Swdb({"pack", "SWSKED.DBF", "--index", "timesked.ndx"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "swdb pack: SWSKED.DBF: 2 records removed, 7 left, 2 indexes rebuilt\n");
  const SwdbRun check = Swdb({"check", "SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // BYFREQ.NDX was not named: it still holds the old records.
  EXPECT_EQ(Swdb({"check", "SWSKED.DBF", "BYFREQ.NDX"}).exit_code, 1);
  // Brings BYFREQ.NDX into line with the 7 packed records before delete opens it for writing
  // together with the data file.
  ASSERT_EQ(Swdb({"reindex", "SWSKED.DBF", "BYFREQ.NDX"}).exit_code, 0);
  ASSERT_EQ(Swdb({"delete", "SWSKED.DBF", "1", "--index", "BYFREQ.NDX"}).exit_code, 0);
  // One more record is marked by now, so this pack has work to do; the named index joins the two
  // pair indexes, which makes 3.
  run = Swdb({"pack", "SWSKED.DBF", "--index", "BYFREQ.NDX"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "swdb pack: SWSKED.DBF: 1 record removed, 6 left, 3 indexes rebuilt\n");
  EXPECT_EQ(Swdb({"check", "SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX", "BYFREQ.NDX"}).exit_code, 0);
}

TEST(PackRefusalTest, RefusalsChangeNothing) {
  // Exit status 2 stands for a wrong command line and 1 for a database that pack refuses. The case
  // with no record marked ends with 0, as there is simply nothing to do. A null prepare leaves the
  // database as MakeDatabase made it.
  static const struct {
    const char* what;
    std::function<void(const std::string&)> prepare;  // of the database's directory
    std::vector<std::string> arguments;
    int exit_code;
    const char* out;
    const char* err;
  } kCases[] = {
      {"no argument", nullptr, {"pack"}, 2, "", "swdb: pack: expected FILE.DBF\n"},
      {"two data files",
       nullptr,
       {"pack", "P.DBF", "Q.DBF"},
       2,
       "",
       "swdb: pack: expected FILE.DBF\n"},
      {"an index elsewhere",
       [](const std::string& d) { std::filesystem::create_directory(d + "/sub"); },
       {"pack", "P.DBF", "--index", "sub/NAME.NDX"},
       2,
       "",
       "swdb: pack: sub/NAME.NDX is not in the directory of P.DBF\n"},
      {"no data file",
       nullptr,
       {"pack", "MISSING.DBF"},
       1,
       "",
       "swdb: MISSING.DBF: File not found (2)\n"},
      {"no record marked",
       [](const std::string& d) {
         // The first pack takes out the six marked records, so the run under test finds none. It
         // happens in prepare, before the directory is recorded, and so does not count as a
         // change.
         ASSERT_EQ(RunSwdb({"pack", "P.DBF"}, d).exit_code, 0);
       },
       {"pack", "P.DBF", "--index", "NAME.NDX"},
       0,
       "swdb pack: P.DBF: no record is marked deleted: nothing was changed\n",
       ""},
      {"a named index that is no index",
       [](const std::string& d) { WriteWholeFile(d + "/X.NDX", std::string(600, 'x')); },
       {"pack", "P.DBF", "--index", "X.NDX"},
       1,
       "",
       "swdb: X.NDX: File is not a valid NDX file (120)\n"
       "swdb: X.NDX: its key cannot be read: nothing was changed\n"},
      {"an index of another data file",
       [](const std::string& d) {
         // The index is a valid one, but its key is the field CALL, which P.DBF does not have: it
         // is refused for its key, not for its form.
         EngineFixture engine;
         engine.MakeDataFile(d + "/Q.DBF", {{"CALL", 'C', 6, 0}}, {});
         ASSERT_EQ(RunSwdb({"create-index", "Q.DBF", "CALL.NDX", "CALL"}, d).exit_code, 0);
       },
       {"pack", "P.DBF", "--index", "CALL.NDX"},
       1,
       "",
       "swdb: CALL.NDX: Error in field name (106)\n"
       "swdb: CALL.NDX: its key does not fit P.DBF: nothing was changed\n"},
      {"records past the header's count",
       [](const std::string& d) {
         std::string bytes = ReadWholeFile(d + "/P.DBF");
         // Bytes 4 to 7 of a DBF header hold the record count. It now says 18 while 20 records
         // remain in the file; packing by the count would drop the last two without a word.
         table::PutU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, kRecords - 2);
         WriteWholeFile(d + "/P.DBF", bytes);
       },
       kPack, 1, "",
       "swdb: P.DBF: the header counts 18 records and the file holds 20 (swdb repair puts that "
       "right): nothing was changed\n"},
      {"a memo file",
       [](const std::string& d) {
         std::string bytes = ReadWholeFile(d + "/P.DBF");
         // The first byte of a DBF file gives its type, and 0x83 is dBASE III with a memo file.
         // Only the byte changes: no memo file has to exist for the refusal.
         bytes[0] = '\x83';
         WriteWholeFile(d + "/P.DBF", bytes);
       },
       kPack, 1, "",
       "swdb: P.DBF: has a memo file, which pack does not carry over: nothing was changed\n"},
  };
  // Each case gets a directory and database of its own, so that what one prepare does cannot reach
  // the next case.
  for (const auto& c : kCases) {
    TempDir dir;
    MakeDatabase(dir.path());
    if (c.prepare) c.prepare(dir.path());
    // Recorded after prepare and compared whole, names and bytes, so a temporary file left behind
    // fails the case just as a changed database does.
    const auto before = DirectoryBytes(dir.path());
    const SwdbRun run = RunSwdb(c.arguments, dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_TRUE(DirectoryBytes(dir.path()) == before) << c.what;
  }
}

// A writer has the index open (as the browser or swdb set holds it, with
// an exclusive lock).
TEST_F(PackCommandTest, RefusedWhileAnotherProgramHasTheFilesOpen) {
  const auto before = DirectoryBytes(dir_.path());
  // Holds the data file first, then the index named last on the command line: a lock on either one
  // must stop the whole pack.
  for (const char* name : {"P.DBF", "FREQ.NDX"}) {
    const int held = open((dir_ / name).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // flock needs no write access, so a read-only descriptor will do. LOCK_NB makes the test fail
    // at once instead of waiting if the lock cannot be had.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const SwdbRun run = Swdb(kPack);
    // Closing the descriptor releases the lock, so the next round is refused only for the file it
    // holds itself.
    close(held);
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.err, std::string("swdb: ") + name +
                           " is being used by another program: nothing was replaced.\n");
    EXPECT_TRUE(DirectoryBytes(dir_.path()) == before) << name;
  }
}

// pack run in this process on a System that fails or stops where a test
// says.
class PackFaultsTest : public PackCommandTest {
 protected:
  // The counts of calls in a run without faults give the bounds for the loops that fail each call
  // in turn; open_files shows handles the command did not close.
  struct Run {
    int exit_code = 0;
    int writes = 0;
    int syncs = 0;
    int renames = 0;
    int open_files = 0;
  };

  template <typename Arm>
  Run Pack(Arm arm) {
    console::FaultSystem system;
    // A fixed day, because a DBF header carries the date of its last update and the results of
    // separate runs are compared byte for byte.
    system.SetToday({2026, 12, 22});
    // The fault is set before the engines are built on the system, so calls are counted from the
    // first one.
    arm(system);
    db::JournalSystem journal(system);
    table::TableEngine tables(journal);
    expr::ExpressionEngine expressions(tables, journal);
    std::ostringstream out, err;
    const std::filesystem::path started_in = std::filesystem::current_path();
    Run run;
    {
      SwdbContext context{journal, tables, expressions, out, err, dir_.path(), journal};
      run.exit_code = PackCommand(context, {kPack.begin() + 1, kPack.end()});
    }
    // The tests share one process, so the working directory is put back whatever the command did
    // to it.
    std::filesystem::current_path(started_in);
    run.writes = system.write_calls();
    run.syncs = system.sync_calls();
    run.renames = system.rename_calls();
    // Read while the engines still exist: their destructors have not run and cannot hide a file
    // the command left open.
    run.open_files = system.open_files();
    return run;
  }

  void SetUp() override {
    PackCommandTest::SetUp();
    before_ = DirectoryBytes(dir_.path());
    // A run without faults supplies both the call counts and the bytes of a finished pack.
    whole_ = Pack([](console::FaultSystem&) {});
    ASSERT_EQ(whole_.exit_code, 0);
    after_ = DirectoryBytes(dir_.path());
    // If the two states were equal, the comparisons in the tests would pass whatever pack did.
    ASSERT_FALSE(after_ == before_);
  }
  // Empties the directory before writing the old files back, so that temporary files from a run
  // that was cut short do not reach the next one.
  void PutBack() {
    for (const auto& [name, bytes] : DirectoryBytes(dir_.path())) {
      std::filesystem::remove(dir_ / name);
    }
    for (const auto& [name, bytes] : before_) WriteWholeFile(dir_ / name, bytes);
  }

  std::map<std::string, std::string> before_, after_;
  Run whole_;
};

TEST_F(PackFaultsTest, AFailingWriteSyncOrRenameLeavesTheOldDatabase) {
  enum Fault { kWrite, kSync, kRename };
  // A floor under the count, so that the loop over renames cannot pass by having nothing to fail.
  ASSERT_GE(whole_.renames, 6);
  for (const Fault fault : {kWrite, kSync, kRename}) {
    // With n calls of a kind in the clean run, nth goes from 1 to n and each call fails once, in a
    // run of its own that starts from the old database.
    const int calls = fault == kWrite  ? whole_.writes
                      : fault == kSync ? whole_.syncs
                                       : whole_.renames;
    for (int nth = 1; nth <= calls; ++nth) {
      PutBack();
      const Run run = Pack([&](console::FaultSystem& system) {
        if (fault == kWrite) system.FailWrite(nth, table::kWriteFault);
        if (fault == kSync) system.FailSync(nth, table::kWriteFault);
        if (fault == kRename) system.FailRename(nth, table::kAccessDenied);
      });
      EXPECT_EQ(run.open_files, 0) << fault << " " << nth;
      // A sync after the switch is made fails nothing.
      EXPECT_TRUE(DirectoryBytes(dir_.path()) == (run.exit_code == 0 ? after_ : before_))
          << fault << " " << nth << " exit " << run.exit_code;
    }
  }
  PutBack();
  // Here the disk stays full for the whole run, unlike the single failures above, so undoing the
  // work must not depend on a later write succeeding.
  const Run full = Pack([](console::FaultSystem& system) { system.SetDiskFull(true); });
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_TRUE(DirectoryBytes(dir_.path()) == before_);
}

// Killed at each write and each rename in turn (in a child process); the
// next program to open the directory (swdb check) finds the old database
// or the new one, and nothing else: the old one up to the switch record,
// the new one from there on.
TEST_F(PackFaultsTest, AKillAtAnyWriteOrRenameLeavesTheOldOrTheNewDatabase) {
  for (const bool at_rename : {false, true}) {
    int kills = 0;
    bool saw_before = false;
    // No upper bound is needed: once nth exceeds the number of calls pack makes, the child
    // finishes unharmed and the loop ends. With 6 renames, rounds 1 to 6 are killed and round 7
    // completes.
    for (int nth = 1;; ++nth) {
      PutBack();
      // The kill takes the whole process, so pack runs in a child and the test survives to look at
      // the files.
      const pid_t child = fork();
      if (child == 0) {
        const Run run = Pack([&](console::FaultSystem& system) {
          if (at_rename) {
            system.KillAtRename(nth);
          } else {
            system.KillAtWrite(nth);
          }
        });
        // _exit skips the exit handlers and buffered output copied from the parent, which must run
        // and be written only there.
        _exit(run.exit_code);
      }
      int wait_status = 0;
      waitpid(child, &wait_status, 0);
      const bool killed = WIFSIGNALED(wait_status);
      if (!killed) {
        // A child that was not killed met no fault at all, so anything but success is a failure of
        // pack itself.
        ASSERT_EQ(WEXITSTATUS(wait_status), 0) << nth;
      }
      // This check is also what settles an interrupted switch, as the first program to open the
      // directory; the bytes must be read after it, not before.
      const SwdbRun check = Swdb({"check", "P.DBF", "NAME.NDX", "FREQ.NDX"});
      EXPECT_EQ(check.exit_code, 0) << nth << check.out << check.err;
      const auto now = DirectoryBytes(dir_.path());
      EXPECT_TRUE(now == before_ || now == after_)
          << (at_rename ? "rename " : "write ") << nth << ": " << now.size() << " files";
      // Gathered over the rounds, because a kill at an early write has to leave the old database
      // at least once; otherwise that half of the promise would go untested.
      saw_before = saw_before || now == before_;
      // Once the switch record is complete the switch is rolled forward.
      if (at_rename) {
        EXPECT_TRUE(now == after_) << "rename " << nth;
      }
      if (!killed) break;
      ++kills;
    }
    // Makes sure that the kills really took place, since a loop that ended in its first round
    // would pass the other checks.
    EXPECT_GE(kills, at_rename ? 6 : 3);
    if (!at_rename) {
      EXPECT_TRUE(saw_before);
    }
  }
}

}  // namespace
}  // namespace tools::testing
