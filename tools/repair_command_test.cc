// swdb repair on the damage that stopped writers and hand edits leave,
// with an independent reader (dbfread, through tools/oracle/dbf_oracle.py)
// agreeing on the records afterwards; and the writes that keep records
// past the header's count until repair takes them in.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "table/byte_order.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 10, 0}, {"FREQ", 'N', 7, 1}};
constexpr int kRecords = 60;
// A DBF header: 32 bytes, a 32-byte descriptor for each of the two fields and one closing byte, 97
// in all.
constexpr size_t kHeader = 32 + 2 * 32 + 1;
// The deletion flag and the two fields: 1 + 10 + 7.
constexpr size_t kLength = 18;

// Gives record i, counted from 1, so that any test can work out what a record should hold. As 37
// and 60 have no common factor, the 60 names all differ and are not in record order: record 1 is
// S37, record 2 is S14. Every ninth record is marked deleted.
std::string Image(int i) {
  return Record(i % 9 == 0 ? '*' : ' ', kFields,
                {"S" + std::to_string(i * 37 % kRecords), std::to_string(1000 + i) + ".5"});
}

class RepairCommandTest : public SwdbTest {
 protected:
  void SetUp() override {
    std::vector<std::string> records;
    for (int i = 1; i <= kRecords; ++i) records.push_back(Image(i));
    engine_.MakeDataFile(dir_ / "S.DBF", kFields, records);
    ASSERT_EQ(Swdb({"create-index", "S.DBF", "NAME.NDX", "NAME"}).exit_code, 0);
    ASSERT_EQ(Swdb({"create-index", "S.DBF", "FREQ.NDX", "FREQ"}).exit_code, 0);
  }

  // A snapshot of the whole directory by file name. Comparing two of them finds changed bytes and
  // also files added or left behind.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    }
    return files;
  }

  void Change(const std::string& name, const std::function<void(std::string&)>& change) {
    std::string bytes = ReadWholeFile(dir_ / name);
    change(bytes);
    WriteWholeFile(dir_ / name, bytes);
  }

  static void SetCount(std::string& bytes, uint32_t count) {
    // The record count is the 32-bit number at byte 4 of a DBF header. The records themselves stay
    // as they are, which makes the header disagree with the file.
    table::PutU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, count);
  }

  SwdbRun Repair() {
    return Swdb({"repair", "S.DBF", "--index", "NAME.NDX", "--index", "FREQ.NDX"});
  }

  // What dbfread reads of the file's records, and what swdb dump lists.
  void ExpectRecords(int count) {
    std::string expected_dump;
    for (int i = 1; i <= count; ++i) {
      const std::string image = Image(i);
      // An image splits into the flag at 0, NAME from 1 to 10 and FREQ from 11 to the end, the
      // columns that dump separates by tabs.
      expected_dump += std::to_string(i) + "\t" + image[0] + "\t" + image.substr(1, 10) + "\t" +
                       image.substr(11) + "\n";
    }
    EXPECT_EQ(Swdb({"dump", "S.DBF"}).out, expected_dump);
    const SwdbRun check = Swdb({"check", "S.DBF", "NAME.NDX", "FREQ.NDX"});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // Where python3 cannot import dbfread, the two swdb checks above have to do.
    if (RunProgram("/usr/bin/python3", {"-c", "import dbfread"}, dir_.path()).exit_code != 0) {
      return;
    }
    const SwdbRun read =
        RunProgram("/usr/bin/python3",
                   {SWB_SOURCE_DIR "/tools/oracle/dbf_oracle.py", "read", "S.DBF"}, dir_.path());
    ASSERT_EQ(read.exit_code, 0) << read.err;
    // The reader's script lists all live records first and the deleted ones after them, so the
    // lines are collected in two strings and joined.
    std::string live, deleted;
    for (int i = 1; i <= count; ++i) {
      const std::string image = Image(i);
      (image[0] == '*' ? deleted : live) += std::string(image[0] == '*' ? "deleted" : "live") +
                                            "\t" + image.substr(1, 10) + "\t" + image.substr(11) +
                                            "\n";
    }
    EXPECT_TRUE(read.out.starts_with("records: " + std::to_string(count) + "\n")) << read.out;
    EXPECT_TRUE(read.out.ends_with("NAME\tC\t10\t0\nFREQ\tN\t7\t1\n" + live + deleted)) << read.out;
  }
};

TEST_F(RepairCommandTest, PutsEachDamageRightAndKeepsEveryRecord) {
  // The byte counts follow from the layout. The part record case drops the end byte and 7 bytes of
  // record 60, which leaves 18 - 7 = 11. In the stray bytes case the old end byte and "junk" make
  // a part record of 1 + 4 = 5 bytes.
  static const struct {
    const char* what;
    std::function<void(std::string&)> damage;  // of S.DBF
    int records;                               // kept
    const char* err;
  } kCases[] = {
      {"records past the count", [](std::string& b) { SetCount(b, 55); }, kRecords,
       "swdb: S.DBF: the header counted 55 records and the file holds 60: the count is raised "
       "to 60\n"},
      {"a count above the records", [](std::string& b) { SetCount(b, 64); }, kRecords,
       "swdb: S.DBF: the header counted 64 records and the file holds 60: the count is lowered "
       "to 60\n"},
      {"the end byte missing", [](std::string& b) { b.pop_back(); }, kRecords,
       "swdb: S.DBF: the end byte after the last record was missing: it is put there\n"},
      {"a part record", [](std::string& b) { b.resize(b.size() - 1 - 7); }, kRecords - 1,
       "swdb: S.DBF: the header counted 60 records and the file holds 59: the count is lowered "
       "to 59\n"
       "swdb: S.DBF: a part record of 11 bytes at the end is cut\n"},
      {"stray bytes after the end byte", [](std::string& b) { b += "junk"; }, kRecords,
       "swdb: S.DBF: a part record of 5 bytes at the end is cut\n"},
      {"an end byte over a record past the count",
       [](std::string& b) {
         // With the count at 58, the flag of record 59, at 97 + 58 * 18 = 1141, is where an end
         // byte would stand. Record 59 was not deleted, so the blank flag that repair writes gives
         // back its first image.
         SetCount(b, 58);
         b[kHeader + 58 * kLength] = '\x1A';
       },
       kRecords,
       "swdb: S.DBF: the header counted 58 records and the file holds 60: the count is raised "
       "to 60\n"
       "swdb: S.DBF: record 59 began with an end byte: it is a record again, not deleted\n"},
  };
  const std::string index_lines =
      "swdb: NAME.NDX: rebuilt for the repaired records\n"
      "swdb: FREQ.NDX: rebuilt for the repaired records\n";
  const auto good = Files();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the good files again, indexes included, because the repair before it
    // replaced them.
    for (const auto& [name, bytes] : good) WriteWholeFile(dir_ / name, bytes);
    Change("S.DBF", c.damage);
    const SwdbRun run = Repair();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, c.err + index_lines);
    EXPECT_TRUE(run.out.starts_with("swdb repair: S.DBF: ")) << run.out;
    // The number of repairs differs between the cases, so only the start and the tail of the
    // summary are compared.
    EXPECT_TRUE(
        run.out.ends_with(", " + std::to_string(c.records) + " records kept, 2 indexes rebuilt\n"))
        << run.out;
    ExpectRecords(c.records);
    std::string fixed = ReadWholeFile(dir_ / "S.DBF");
    // For 60 records that is 97 + 1080 + 1 = 1178 bytes, for 59 it is 1160: no part record or
    // stray byte is left.
    EXPECT_EQ(fixed.size(), kHeader + c.records * kLength + 1);
    EXPECT_EQ(fixed.back(), '\x1A');
    // A second repair finds nothing.
    const SwdbRun again = Repair();
    EXPECT_EQ(again.out, "swdb repair: S.DBF and its 2 indexes are sound: nothing was changed\n");
    // S.DBF and its two indexes: no temporary file may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);
  }
}

TEST_F(RepairCommandTest, RebuildsDamagedIndexes) {
  // Block 0 of an NDX file is its header, with the root's block number first, and the blocks are
  // 512 bytes long. A node starts with a 4-byte entry count; an entry is a 4-byte child block, a
  // 4-byte record number and the key. The wrong key case thus changes the first character of the
  // first key in block 1, at 512 + 4 + 8.
  static const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* note;
  } kCases[] = {
      {"root 0", [](std::string& b) { b[0] = b[1] = 0; },
       "the tree is damaged (File is not a valid NDX file)"},
      {"a cycle",
       [](std::string& b) {
         // Puts the root's own number into the child pointer of its first entry, so that a walk
         // down the tree comes back to the root.
         b[512 * table::GetU16(reinterpret_cast<uint8_t*>(b.data())) + 4] = b[0];
       },
       "the tree is damaged (File is not a valid NDX file)"},
      {"a node count of 0xFF",
       [](std::string& b) {
         // Claims 255 entries, far more than a block of 512 bytes can hold.
         b[512 * table::GetU16(reinterpret_cast<uint8_t*>(b.data()))] = '\xFF';
       },
       "the tree is damaged (File is not a valid NDX file)"},
      {"a leaf of random bytes",
       [](std::string& b) {
         // A fixed generator with a fixed start: the same noise fills block 1 in each run. The
         // unsigned product wraps around, which is well defined.
         uint32_t state = 99;
         for (size_t i = 512; i < 1024; ++i) {
           state = state * 1103515245 + 12345;
           b[i] = static_cast<char>(state >> 16);
         }
       },
       "the tree is damaged (File is not a valid NDX file)"},
      {"a wrong key", [](std::string& b) { b[512 + 4 + 8] = 'Z'; },
       "2 problems in its entries (swdb check lists them)"},
  };
  const auto good = Files();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : good) WriteWholeFile(dir_ / name, bytes);
    Change("NAME.NDX", c.damage);
    const SwdbRun run = Repair();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, std::string("swdb: NAME.NDX: ") + c.note +
                           ": rebuilt\nswdb: FREQ.NDX: sound, rebuilt with the others\n");
    EXPECT_EQ(run.out, "swdb repair: S.DBF: 1 repair, 60 records kept, 2 indexes rebuilt\n");
    // When only an index is damaged, the data file must keep every byte.
    EXPECT_EQ(ReadWholeFile(dir_ / "S.DBF"), good.at("S.DBF"));
    ExpectRecords(kRecords);
  }
}

TEST_F(RepairCommandTest, ASoundDatabaseIsLeftAsItIs) {
  const auto before = Files();
  const SwdbRun run = Repair();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "swdb repair: S.DBF and its 2 indexes are sound: nothing was changed\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Files() == before);
}

TEST_F(RepairCommandTest, KeepsThePairIndexesOfTheScheduleWhenNoneAreNamed) {
  std::filesystem::rename(dir_ / "S.DBF", dir_ / "SWSKED.DBF");
  // Only the index that shares the data file's name is a pair here. FREQ.NDX stays in the
  // directory but is not picked up, hence "1 index rebuilt".
  std::filesystem::rename(dir_ / "NAME.NDX", dir_ / "SWSKED.NDX");
  Change("SWSKED.DBF", [](std::string& b) { SetCount(b, 50); });
  const SwdbRun run = Swdb({"repair", "SWSKED.DBF"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "swdb repair: SWSKED.DBF: 1 repair, 60 records kept, 1 index rebuilt\n");
  EXPECT_EQ(Swdb({"check", "SWSKED.DBF", "SWSKED.NDX"}).exit_code, 0);
}

TEST_F(RepairCommandTest, RefusesWhatItCannotRepairAndChangesNothing) {
  Change("S.DBF", [](std::string& b) { SetCount(b, 50); });
  const auto before = Files();
  // An flock belongs to the open file, so the lock taken here stands in the way of the swdb run
  // like that of another program, until close lets it go.
  const int held = open((dir_ / "FREQ.NDX").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  SwdbRun run = Repair();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: FREQ.NDX is being used by another program: nothing was replaced.\n");
  close(held);
  EXPECT_TRUE(Files() == before);

  // Eight bytes are too few for a header. The data file's count is still wrong at this point, but
  // the unreadable key refuses the repair before that is put right.
  WriteWholeFile(dir_ / "FREQ.NDX", "no index");
  run = Repair();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "swdb: FREQ.NDX: File is not a valid NDX file (120)\n"
            "swdb: FREQ.NDX: its key cannot be read, so it cannot be rebuilt: nothing was "
            "changed\n");
  // Byte 10 is the low byte of the record length in the DBF header, so 18 becomes 99. FREQ.NDX is
  // still bad too, yet the error names S.DBF, because the data file is examined first.
  Change("S.DBF", [](std::string& b) { b[10] = 99; });
  const auto damaged = Files();
  run = Repair();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "swdb: S.DBF: File is not a valid DBF file (115)\n"
            "swdb: S.DBF: cannot be repaired: nothing was changed\n");
  EXPECT_TRUE(Files() == damaged);
  // An index outside the data file's directory is a usage error, exit code 2, not a failed repair.
  EXPECT_EQ(Swdb({"repair", "S.DBF", "--index", "/tmp/X.NDX"}).exit_code, 2);
}

// set and delete on a file whose header counts fewer records than it holds
// change their record and keep the others, past the count, where they are,
// as an independent reader of the whole file sees; check reports them and
// repair takes them in.
TEST_F(RepairCommandTest, WritesKeepRecordsPastTheCount) {
  Change("S.DBF", [](std::string& b) { SetCount(b, 55); });
  const std::string before = ReadWholeFile(dir_ / "S.DBF");
  // No index is named, so FREQ.NDX does not get the new key. The later check therefore names
  // NAME.NDX alone, and the repair at the end rebuilds both.
  SwdbRun run = Swdb({"set", "S.DBF", "3", "FREQ=9999.5"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  run = Swdb({"delete", "S.DBF", "4"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string after = ReadWholeFile(dir_ / "S.DBF");
  ASSERT_EQ(after.size(), before.size());
  // Records 3 and 4 were edited; from record 5 on, including 56 to 60 past the count, every byte
  // must be the same.
  EXPECT_EQ(after.substr(kHeader + 4 * kLength), before.substr(kHeader + 4 * kLength));
  // An append would write over the first record past the count.
  run = Swdb({"append", "S.DBF", "NAME=NEW"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: S.DBF holds 5 records past its count: run swdb repair S.DBF first\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "S.DBF"), after);
  run = Swdb({"check", "S.DBF", "NAME.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("S.DBF\t56\tpast the header's count of 55\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("S.DBF\t60\tpast the header's count of 55\n"), std::string::npos)
      << run.out;
  run = Repair();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string dump = Swdb({"dump", "S.DBF"}).out;
  // Record 3 has the name S51, since 3 * 37 = 111 leaves 51 when divided by 60. It shows the new
  // FREQ, and record 4 shows the deletion flag: repair kept both edits.
  EXPECT_NE(dump.find("3\t \tS51       \t 9999.5\n4\t*\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("60\t \t"), std::string::npos) << dump;
}

}  // namespace
}  // namespace tools::testing
