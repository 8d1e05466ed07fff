#include "db/database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "db/journal.h"

namespace db {
namespace {

// START C 4, FREQ N 8.1, STATION C 24: the schedule's key fields.
constexpr int kRecords = 240;

std::string Image(int i) {
  char text[64];
  std::snprintf(
      text, sizeof text, " %04d%8.1f%-24s", (i * 37) % 2400, 3000.0 + i * 5,
      (std::string("Station ") + static_cast<char>('A' + i % 26) + std::to_string(i)).c_str());
  return text;
}

// The engines of one program over the operating system's files, with
// faults a test can set.
struct Program {
  Program() : journal(faults), tables(journal), expressions(tables, journal) {
    faults.SetToday({2026, 12, 25});
  }
  console::FaultSystem faults;
  JournalSystem journal;
  table::TableEngine tables;
  expr::ExpressionEngine expressions;
};

class DatabaseTest : public console::testing::TempDirTest {
 protected:
  void SetUp() override {
    Program program;
    table::TableEngine& t = program.tables;
    table::StatusCode status = 0;
    table::FileHandle data = 0;
    int16_t type = 3;
    t.OpenDataFile(data, status, Path("SWSKED.DBF"), type, table::kCreateReplacing);
    t.DefineField(data, status, "START", "C", 4, 0);
    t.DefineField(data, status, "FREQ", "N", 8, 1);
    t.DefineField(data, status, "STATION", "C", 24, 0);
    t.EndDefinition(data, status);
    ASSERT_EQ(status, table::kOk);
    for (int i = 1; i <= kRecords; ++i) {
      table::RecordNumber record = 0;
      t.WriteRecord(data, status, record, Image(i));
      ASSERT_EQ(status, table::kOk);
    }
    for (const auto& [name, expression] :
         {std::pair<std::string, std::string>{"TIMESKED.NDX", "START+STR(FREQ,8,1)"},
          {"SWSKED.NDX", "UPPER(STATION)+START"}}) {
      table::FileHandle index = 0;
      int16_t index_type = 3, unique = table::kFalse, key_length = 0;
      table::HostString text = expression, key_type = "C", compiled, result;
      program.expressions.CompileExpression(data, status, text, compiled, result);
      ASSERT_EQ(status, table::kOk);
      key_length = expression[0] == 'S' ? 12 : 28;
      t.OpenIndex(index, status, Path(name), index_type, unique, text, key_length, key_type,
                  table::kCreateReplacing | table::kBufferedAccess);
      ASSERT_EQ(status, table::kOk);
      for (int i = 1; i <= kRecords; ++i) {
        table::HostString key;
        program.expressions.EvaluateExpression(status, compiled, i, Image(i), key);
        t.AddKey(index, status, key, i);
        ASSERT_EQ(status, table::kOk);
      }
      t.CloseIndex(index, status);
    }
    t.CloseDataFile(data, status, table::kCloseStopOnHeaderFailure);
    ASSERT_EQ(status, table::kOk);
    before_ = Files();
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* name : {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"}) {
      files[name] = FileBytes(name);
    }
    return files;
  }
  void PutBack(const std::map<std::string, std::string>& files) const {
    for (const auto& [name, bytes] : files) WriteBytes(name, bytes);
  }

  // The change every fault test makes: record 7 gets a new start time and
  // station, which moves its entry in both indexes.
  // Appended (append set), a new record with those values, which adds an
  // entry to both indexes and a record to the data file's count.
  static Outcome Change(Database& database, bool append = false) {
    std::string image = Image(7);
    image.replace(1, 4, "2359");
    image.replace(13, 24, std::string("Zulu Radio") + std::string(14, ' '));
    table::RecordNumber record = append ? 0 : 7;
    return database.ApplyChange(record, image);
  }

  // Every record's keys found in both indexes, and the count as written.
  void ExpectIndexesAgree() {
    Program program;
    Database database(program.journal, program.tables, program.expressions, dir_.string());
    ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kRead).ok());
    ASSERT_EQ(database.indexes().size(), 2u);
    for (const IndexInfo& index : database.indexes()) {
      for (int i = 1; i <= kRecords; ++i) {
        table::StatusCode status = 0;
        table::HostString image, key;
        program.tables.ReadRecord(database.data_handle(), status, i, image);
        program.expressions.EvaluateExpression(status, index.compiled_key, i, image, key);
        table::RecordNumber found = 0;
        table::HostString sought = key;
        program.tables.SeekKey(index.handle, status, sought, found, table::SeekEqual);
        while (status == table::kOk && found != i && sought == key) {
          program.tables.SeekKey(index.handle, status, sought, found, table::SeekNext);
        }
        EXPECT_TRUE(status == table::kOk && found == i && sought == key) << index.name << " " << i;
      }
    }
  }

  std::map<std::string, std::string> before_;
};

TEST_F(DatabaseTest, AChangeMovesTheEntriesOfEveryKeptIndex) {
  Program program;
  Database database(program.journal, program.tables, program.expressions, dir_.string());
  ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
  EXPECT_FALSE(database.read_only()) << database.read_only_reason();
  ASSERT_TRUE(Change(database).ok());
  table::RecordNumber appended = 0;
  ASSERT_TRUE(database.ApplyChange(appended, Image(500)).ok());
  EXPECT_EQ(appended, kRecords + 1);
  ASSERT_TRUE(database.SetDeleted(3, true).ok());
  ASSERT_TRUE(database.Close().ok());
  EXPECT_EQ(FileBytes("SWSKED.DBF")[0], '\x03');
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SWSKED.JNL"));
  // Record 3 marked; the appended record counted in the header.
  const std::string data = FileBytes("SWSKED.DBF");
  EXPECT_EQ(static_cast<unsigned char>(data[4]), kRecords + 1);
}

// The caller learns which indexes a change moved an entry in: only those
// whose key the change altered (all of them for an append).
TEST_F(DatabaseTest, AChangeNamesTheIndexesWhoseEntriesMoved) {
  static const struct {
    const char* what;
    table::RecordNumber record;  // 0 appends
    size_t at;                   // where the new bytes go in record 7's image
    const char* bytes;
    std::vector<std::string> moved;
  } kCases[] = {
      {"frequency", 7, 5, "  9999.0", {"TIMESKED.NDX"}},
      {"station", 7, 13, "Zulu", {"SWSKED.NDX"}},
      {"start", 7, 1, "2359", {"TIMESKED.NDX", "SWSKED.NDX"}},
      {"deletion mark", 7, 0, "*", {}},
      {"nothing", 7, 1, "", {}},
      {"append", 0, 1, "", {"TIMESKED.NDX", "SWSKED.NDX"}},
  };
  Program program;
  Database database(program.journal, program.tables, program.expressions, dir_.string());
  ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
  for (const auto& c : kCases) {
    table::StatusCode status = 0;
    table::HostString image;
    program.tables.ReadRecord(database.data_handle(), status, 7, image);
    image.replace(c.at, std::strlen(c.bytes), c.bytes);
    table::RecordNumber record = c.record;
    std::vector<std::string> moved = {"left over"};
    ASSERT_TRUE(database.ApplyChange(record, image, &moved).ok()) << c.what;
    EXPECT_EQ(moved, c.moved) << c.what;
  }
  ASSERT_TRUE(database.Close().ok());
  ExpectIndexesAgree();
}

// A write or a sync that fails at any point of the change, or of an append,
// leaves the files as before or as after, and the open that follows finds
// them agreeing.
TEST_F(DatabaseTest, EveryFailingWriteOrSyncLeavesTheOldFilesOrTheNew) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "change");
    PutBack(before_);
    std::map<std::string, std::string> after;
    int writes = 0;
    int syncs = 0;
    {
      Program program;
      Database database(program.journal, program.tables, program.expressions, dir_.string());
      ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
      const int writes_before = program.faults.write_calls();
      const int syncs_before = program.faults.sync_calls();
      ASSERT_TRUE(Change(database, append).ok());
      writes = program.faults.write_calls() - writes_before;
      syncs = program.faults.sync_calls() - syncs_before;
      ASSERT_TRUE(database.Close().ok());
      after = Files();
    }
    ASSERT_NE(after, before_);
    ASSERT_GE(writes, 3);
    ASSERT_GE(syncs, 4);
    for (const bool sync : {false, true}) {
      for (int nth = 1; nth <= (sync ? syncs : writes); ++nth) {
        PutBack(before_);
        {
          Program program;
          Database database(program.journal, program.tables, program.expressions, dir_.string());
          ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
          if (sync) {
            program.faults.FailSync(nth, table::kWriteFault);
          } else {
            program.faults.FailWrite(nth, table::kWriteFault);
          }
          const Outcome outcome = Change(database, append);
          database.Close();
          const std::map<std::string, std::string> now = Files();
          EXPECT_TRUE(now == before_ || now == after) << "sync " << sync << " nth " << nth;
          if (!outcome.ok()) {
            EXPECT_TRUE(now == before_) << "sync " << sync << " nth " << nth;
          }
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ / "SWSKED.JNL"));
      }
    }
    ExpectIndexesAgree();
  }
}

// Two syncs that fail, in the same call (the journal's and its
// directory's, or those of the data file and both indexes) or one in the
// commit and one in its playback: after the next open, which plays back a
// journal left behind, the files are the old ones or the new ones, and the
// new ones only for a change that was reported made.
TEST_F(DatabaseTest, EveryTwoFailingSyncsLeaveTheOldFilesOrTheNew) {
  std::map<std::string, std::string> after;
  int syncs = 0;
  {
    Program program;
    Database database(program.journal, program.tables, program.expressions, dir_.string());
    ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
    const int syncs_before = program.faults.sync_calls();
    ASSERT_TRUE(Change(database).ok());
    syncs = program.faults.sync_calls() - syncs_before;
    ASSERT_TRUE(database.Close().ok());
    after = Files();
  }
  // The playback after a failed sync of the files syncs them and the
  // directory again.
  const int reach = syncs + 4;
  for (int first = 1; first < reach; ++first) {
    for (int second = first + 1; second <= reach; ++second) {
      SCOPED_TRACE("syncs " + std::to_string(first) + " and " + std::to_string(second));
      PutBack(before_);
      bool made = false;
      {
        Program program;
        Database database(program.journal, program.tables, program.expressions, dir_.string());
        ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
        program.faults.FailSync(first, table::kWriteFault);
        program.faults.FailSync(second, table::kWriteFault);
        made = Change(database).ok();
        database.Close();
      }
      {
        Program program;
        Database database(program.journal, program.tables, program.expressions, dir_.string());
        ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kRead).ok());
      }
      EXPECT_FALSE(std::filesystem::exists(dir_ / "SWSKED.JNL"));
      EXPECT_TRUE(Files() == (made ? after : before_));
    }
  }
  ExpectIndexesAgree();
}

// A read that fails while the change is being made (the smallest pool
// makes the change read the index again) leaves nothing of it in the files
// or in the cache: the next change starts from the files as they are.
TEST_F(DatabaseTest, AFailureWhileTheChangeIsMadeLeavesNothingOfIt) {
  int reads = 0;
  {
    Program program;
    program.faults.SetEnvironment("DBPOOL", "8");
    Database database(program.journal, program.tables, program.expressions, dir_.string());
    ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
    const int before = program.faults.read_calls();
    ASSERT_TRUE(Change(database).ok());
    reads = program.faults.read_calls() - before;
    database.Close();
  }
  ASSERT_GT(reads, 4);
  for (int nth = 1; nth <= reads; ++nth) {
    PutBack(before_);
    Program program;
    program.faults.SetEnvironment("DBPOOL", "8");
    Database database(program.journal, program.tables, program.expressions, dir_.string());
    ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
    program.faults.FailRead(nth, table::kReadFault);
    if (!Change(database).ok()) {
      EXPECT_TRUE(Files() == before_) << nth;
    }
    ASSERT_TRUE(database.SetDeleted(2, true).ok()) << nth;
    database.Close();
    ExpectIndexesAgree();
  }
}

TEST_F(DatabaseTest, AFullDiskRefusesTheChangeAndChangesNothing) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "change");
    PutBack(before_);
    Program program;
    Database database(program.journal, program.tables, program.expressions, dir_.string());
    ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
    program.faults.SetDiskFull(true);
    const Outcome outcome = Change(database, append);
    EXPECT_EQ(outcome.status, table::kWriteFault);
    // The next change, with room again, goes through from the files as they
    // were: nothing of the refused one stayed in the cache.
    program.faults.SetDiskFull(false);
    EXPECT_TRUE(Files() == before_);
    ASSERT_TRUE(database.SetDeleted(1, true).ok());
    database.Close();
    ExpectIndexesAgree();
  }
}

// A process killed at any write of its change or its append: the next open
// plays the journal back, or finds the change whole.
TEST_F(DatabaseTest, AKillAtAnyWriteLeavesTheOldFilesOrTheNew) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "change");
    PutBack(before_);
    std::map<std::string, std::string> after;
    {
      Program program;
      Database database(program.journal, program.tables, program.expressions, dir_.string());
      ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
      ASSERT_TRUE(Change(database, append).ok());
      database.Close();
      after = Files();
    }
    bool rolled_back = false;
    for (int nth = 1;; ++nth) {
      PutBack(before_);
      const pid_t child = fork();
      if (child == 0) {
        Program program;
        Database database(program.journal, program.tables, program.expressions, dir_.string());
        if (!database.Open("SWSKED.DBF", {}, Access::kWrite).ok()) _exit(2);
        program.faults.KillAtWrite(nth);
        _exit(Change(database, append).ok() ? 0 : 1);
      }
      int wait_status = 0;
      waitpid(child, &wait_status, 0);
      const bool killed = WIFSIGNALED(wait_status);
      if (!killed) {
        EXPECT_EQ(WEXITSTATUS(wait_status), 0);
      }
      {
        Program program;
        Database database(program.journal, program.tables, program.expressions, dir_.string());
        ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kRead).ok());
        if (!database.notices().empty()) rolled_back = true;
      }
      const std::map<std::string, std::string> now = Files();
      EXPECT_TRUE(now == before_ || now == after) << "killed at write " << nth;
      EXPECT_FALSE(std::filesystem::exists(dir_ / "SWSKED.JNL")) << nth;
      if (!killed) break;
    }
    EXPECT_TRUE(rolled_back);
    ExpectIndexesAgree();
  }
}

TEST_F(DatabaseTest, ASecondWriterIsRefusedAndAReaderIsNot) {
  Program first;
  Database writer(first.journal, first.tables, first.expressions, dir_.string());
  ASSERT_TRUE(writer.Open("SWSKED.DBF", {}, Access::kWrite).ok());
  ASSERT_FALSE(writer.read_only());

  Program second;
  Database other(second.journal, second.tables, second.expressions, dir_.string());
  ASSERT_TRUE(other.Open("SWSKED.DBF", {}, Access::kWrite).ok());
  EXPECT_TRUE(other.read_only());
  EXPECT_EQ(other.read_only_reason(), "SWSKED.DBF is being used by another program.");
  const Outcome refused = Change(other);
  EXPECT_EQ(refused.message, "Changes are refused: SWSKED.DBF is being used by another program.");
  EXPECT_TRUE(Files() == before_);

  Program third;
  Database reader(third.journal, third.tables, third.expressions, dir_.string());
  EXPECT_TRUE(reader.Open("SWSKED.DBF", {"TIMESKED.NDX"}, Access::kRead).ok());
  EXPECT_TRUE(Change(writer).ok());
  writer.Close();
  other.Close();
  Database later(second.journal, second.tables, second.expressions, dir_.string());
  ASSERT_TRUE(later.Open("SWSKED.DBF", {}, Access::kWrite).ok());
  EXPECT_FALSE(later.read_only());
}

TEST_F(DatabaseTest, FilesChangedByAnotherProgramAreNotWrittenOver) {
  Program program;
  Database database(program.journal, program.tables, program.expressions, dir_.string());
  ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
  // Another program, heedless of the lock, cuts the data file short.
  std::string cut = before_["SWSKED.DBF"];
  cut.resize(cut.size() - 200);
  WriteBytes("SWSKED.DBF", cut);
  const Outcome outcome = Change(database);
  EXPECT_EQ(outcome.message, "SWSKED.DBF was changed by another program: open it again to go on.");
  database.Close();
  EXPECT_EQ(FileBytes("SWSKED.DBF"), cut);
  EXPECT_EQ(FileBytes("TIMESKED.NDX"), before_["TIMESKED.NDX"]);
}

// An index that cannot be opened, or a data file that cannot be written,
// makes the database read-only instead of letting an index go stale.
TEST_F(DatabaseTest, WhatCannotBeKeptInStepMakesTheDatabaseReadOnly) {
  const struct {
    int failing_open;
    table::StatusCode error;
    const char* reason;
  } cases[] = {
      {1, table::kAccessDenied, "SWSKED.DBF cannot be written here."},
      {2, table::kTooManyOpenFiles,
       "TIMESKED.NDX cannot be opened (Too many open files), so it could not follow changes."},
      {3, table::kTooManyOpenFiles,
       "SWSKED.NDX cannot be opened (Too many open files), so it could not follow changes."},
  };
  for (const auto& c : cases) {
    Program program;
    Database database(program.journal, program.tables, program.expressions, dir_.string());
    program.faults.FailOpen(c.failing_open, c.error);
    ASSERT_TRUE(database.Open("SWSKED.DBF", {}, Access::kWrite).ok());
    EXPECT_EQ(database.read_only_reason(), c.reason);
    EXPECT_FALSE(Change(database).ok());
    database.Close();
    EXPECT_TRUE(Files() == before_);
  }
}

TEST_F(DatabaseTest, AnIndexNamedTwiceIsOpenedOnce) {
  Program program;
  Database database(program.journal, program.tables, program.expressions, dir_.string());
  ASSERT_TRUE(database.Open("SWSKED.DBF", {"timesked.ndx", "./TIMESKED"}, Access::kWrite).ok());
  ASSERT_EQ(database.indexes().size(), 2u);
  EXPECT_TRUE(database.indexes()[0].named);
  EXPECT_EQ(database.indexes()[1].name, "SWSKED.NDX");
  ASSERT_TRUE(Change(database).ok());
  database.Close();
  ExpectIndexesAgree();
}

}  // namespace
}  // namespace db
