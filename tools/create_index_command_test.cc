/*
 * Runs create-index and reindex over small data files and examines the result through info, keys
 * and check, or by comparing the bytes of files. The fixture's records repeat a name and a number
 * and include a deleted record, which shows how equal keys are ordered and that deleted records
 * are indexed too. Tests of refused or failed runs also look at what is left on disk: the old
 * index or the whole directory must be unchanged, or no new file may appear.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 6, 0}, {"FREQ", 'N', 6, 1}};

class CreateIndexCommandTest : public SwdbTest {
 protected:
  void SetUp() override {
    // Each field has one tie: records 1 and 3 share DELTA, records 1 and 4 share 9410.0. Record 3
    // carries the delete mark '*'.
    engine_.MakeDataFile(
        dir_ / "S.DBF", kFields,
        {Record(' ', kFields, {"DELTA", "9410.0"}), Record(' ', kFields, {"ALPHA", "-5.5"}),
         Record('*', kFields, {"DELTA", "100.0"}), Record(' ', kFields, {"BRAVO", "9410.0"})});
  }
};

TEST_F(CreateIndexCommandTest, CharacterKeyOverEveryRecord) {
  SwdbRun run = Swdb({"create-index", "S.DBF", "BYNAME.NDX", "NAME"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Equal keys come in record order, 1 before 3, and the deleted record 3 has its entry. The keys
  // keep the padding to the field's six characters.
  EXPECT_EQ(Swdb({"keys", "BYNAME.NDX"}).out, "2\tALPHA \n4\tBRAVO \n1\tDELTA \n3\tDELTA \n");
  run = Swdb({"info", "BYNAME.NDX"});
  EXPECT_EQ(run.out, "type: 3\nkey: NAME\nkey length: 6\nkey type: C\nunique: no\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "BYNAME.NDX.TMP"));
}

TEST_F(CreateIndexCommandTest, NumericKeysInBothLayouts) {
  ASSERT_EQ(Swdb({"create-index", "S.DBF", "F3.NDX", "FREQ"}).exit_code, 0);
  // A type-3 numeric key is 8 long although the field is 6 wide; the type-2 key below takes the
  // field's width, 6, and info prints "-" for its uniqueness.
  EXPECT_EQ(Swdb({"info", "F3.NDX"}).out,
            "type: 3\nkey: FREQ\nkey length: 8\nkey type: N\nunique: no\n");
  EXPECT_EQ(Swdb({"keys", "F3.NDX"}).out, "2\t-5.5\n3\t 100\n1\t 9410\n4\t 9410\n");
  const SwdbRun run = Swdb({"create-index", "S.DBF", "F2.NDX", "FREQ", "--type", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Swdb({"info", "F2.NDX"}).out,
            "type: 2\nkey: FREQ\nkey length: 6\nkey type: N\nunique: -\n");
  const SwdbRun keys = Swdb({"keys", "F2.NDX"});
  EXPECT_EQ(keys.exit_code, 0) << keys.err;
  EXPECT_EQ(Swdb({"check", "S.DBF", "F2.NDX", "F3.NDX"}).exit_code, 0);
}

TEST_F(CreateIndexCommandTest, UniqueKeepsTheFirstRecordOfEachKey) {
  const SwdbRun run = Swdb({"create-index", "S.DBF", "U.NDX", "NAME", "--unique"});
  EXPECT_EQ(run.exit_code, 0);
  // Records 1 and 3 both give DELTA, and record 1 keeps the entry. Leaving a record out is
  // reported on err but does not change the exit status.
  EXPECT_EQ(run.err, "swdb: U.NDX: 1 record with a duplicate key left out\n");
  EXPECT_EQ(Swdb({"keys", "U.NDX"}).out, "2\tALPHA \n4\tBRAVO \n1\tDELTA \n");
  EXPECT_EQ(Swdb({"info", "U.NDX"}).out,
            "type: 3\nkey: NAME\nkey length: 6\nkey type: C\nunique: yes\n");
}

TEST_F(CreateIndexCommandTest, FailedBuildLeavesTheOldIndexAlone) {
  engine_.MakeDataFile(
      dir_ / "T.DBF", kFields,
      {Record(' ', kFields, {"SIXSIX", "1"}), Record(' ', kFields, {"FOUR", "2"})});
  // This index supplies the old bytes that the failed build must not touch. NAME works as a key
  // because it is always six characters, padding included.
  ASSERT_EQ(Swdb({"create-index", "T.DBF", "I.NDX", "NAME"}).exit_code, 0);
  const std::string before = ReadWholeFile(dir_ / "I.NDX");
  // TRIM gives keys of different lengths: the second record's is refused.
  const SwdbRun run = Swdb({"create-index", "T.DBF", "I.NDX", "TRIM(NAME)"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: I.NDX: Key or key length is too long or too short (125)\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "I.NDX"), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "I.NDX.TMP"));
}

TEST_F(CreateIndexCommandTest, KeyLengthOfAnEmptyFileComesFromABlankRecord) {
  engine_.MakeDataFile(dir_ / "EMPTY.DBF", kFields, {});
  // With no record to measure, the two six-character fields of a blank record give the length 12.
  ASSERT_EQ(Swdb({"create-index", "EMPTY.DBF", "E.NDX", "NAME+NAME"}).exit_code, 0);
  EXPECT_EQ(Swdb({"info", "E.NDX"}).out,
            "type: 3\nkey: NAME+NAME\nkey length: 12\nkey type: C\nunique: no\n");
  EXPECT_EQ(Swdb({"keys", "E.NDX"}).out, "");
}

TEST_F(CreateIndexCommandTest, RefusesExpressionsThatCannotBeKeys) {
  // Three different refusals share status 2: this expression compiles but gives no text or number,
  // the next does not compile, and the last has a type other than 2 or 3. None of them may leave
  // X.NDX behind.
  SwdbRun run = Swdb({"create-index", "S.DBF", "X.NDX", "FREQ > 1"});
  EXPECT_EQ(run.exit_code, 2);
  run = Swdb({"create-index", "S.DBF", "X.NDX", "(NAME"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "swdb: (NAME: Missing right parenthesis (136)\n");
  run = Swdb({"create-index", "S.DBF", "X.NDX", "NAME", "--type", "4"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "X.NDX"));
}

TEST_F(CreateIndexCommandTest, ReindexRebuildsFromTheStoredExpression) {
  ASSERT_EQ(Swdb({"create-index", "S.DBF", "U.NDX", "NAME", "--unique"}).exit_code, 0);
  ASSERT_EQ(Swdb({"create-index", "S.DBF", "F2.NDX", "FREQ", "--type", "2"}).exit_code, 0);
  // Taken before the data changes, to compare the header fields and the key width after the
  // rebuild.
  const std::string unique_info = Swdb({"info", "U.NDX"}).out;
  const std::string numeric_keys = Swdb({"keys", "F2.NDX"}).out;
  // The data file changes behind the indexes' back.
  engine_.MakeDataFile(
      dir_ / "S.DBF", kFields,
      {Record(' ', kFields, {"ZULU", "1.0"}), Record(' ', kFields, {"ALPHA", "2.0"}),
       Record(' ', kFields, {"ZULU", "3.0"})});
  // The index must fail here first, or the results after reindex would prove nothing.
  EXPECT_EQ(Swdb({"check", "S.DBF", "U.NDX"}).exit_code, 1);
  SwdbRun run = Swdb({"reindex", "S.DBF", "U.NDX"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "swdb: U.NDX: 1 record with a duplicate key left out\n");
  EXPECT_EQ(Swdb({"info", "U.NDX"}).out, unique_info);
  // ZULU is in records 1 and 3, yet only record 1 has an entry: reindex was given no --unique, so
  // the rule comes from the index itself.
  EXPECT_EQ(Swdb({"keys", "U.NDX"}).out, "2\tALPHA \n1\tZULU  \n");
  run = Swdb({"reindex", "S.DBF", "F2.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Swdb({"check", "S.DBF", "F2.NDX"}).exit_code, 0);
  // The type-2 key keeps its width.
  const std::string rebuilt = Swdb({"keys", "F2.NDX"}).out;
  // A tab at position 1 means a record number of one digit, so the key text starts at position 2
  // and runs to the end of the line. The two sizes compared below rely on that.
  EXPECT_EQ(rebuilt.find('\t'), 1u);
  EXPECT_EQ(rebuilt.substr(2, rebuilt.find('\n') - 2).size(),
            numeric_keys.substr(2, numeric_keys.find('\n') - 2).size());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "U.NDX.TMP"));
}

// The data file itself (under any name that leads to it), any file that
// is not an index and UTC.MEM are never replaced by an index.
TEST_F(CreateIndexCommandTest, RefusesTargetsThatAreNoIndex) {
  engine_.MakeDataFile(dir_ / "OTHER.DBF", kFields, {Record(' ', kFields, {"X", "1.0"})});
  WriteWholeFile(dir_ / "UTC.MEM", std::string(41, '\0'));
  WriteWholeFile(dir_ / "NOTES.NDX", "some notes that are not an index");
  // The link has the name of an index but leads to the data file, so only a comparison of file
  // identities can tell that it must be refused.
  std::filesystem::create_symlink(dir_ / "S.DBF", dir_ / "LINK.NDX");
  static const struct {
    const char* target;
    const char* error;
  } kCases[] = {
      {"S.DBF", "swdb: S.DBF: is the data file itself: nothing was written\n"},
      {"s.dbf", "swdb: s.dbf: is the data file itself: nothing was written\n"},
      {"./S.DBF", "swdb: ./S.DBF: is the data file itself: nothing was written\n"},
      {"LINK.NDX", "swdb: LINK.NDX: is the data file itself: nothing was written\n"},
      {"OTHER.DBF",
       "swdb: OTHER.DBF: is not an index, and only an index is replaced: nothing was written\n"},
      {"NOTES.NDX",
       "swdb: NOTES.NDX: is not an index, and only an index is replaced: nothing was written\n"},
      {"UTC.MEM", "swdb: UTC.MEM: UTC.MEM is not an index: nothing was written\n"},
      {"utc.mem", "swdb: utc.mem: UTC.MEM is not an index: nothing was written\n"},
  };
  // Keeps the bytes of every file in the directory, so that a leftover temporary file shows up as
  // well as a changed target.
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    before[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  for (const auto& c : kCases) {
    const SwdbRun run = Swdb({"create-index", "S.DBF", c.target, "NAME"});
    EXPECT_EQ(run.exit_code, 1) << c.target;
    EXPECT_EQ(run.err, c.error);
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      after[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    }
    EXPECT_TRUE(after == before) << c.target;
  }
  // Reading the link gives the bytes of S.DBF, so the comparison above would not notice a link
  // replaced by a plain copy.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "LINK.NDX"));
  // A missing UTC.MEM is refused too.
  std::filesystem::remove(dir_ / "UTC.MEM");
  // The name alone is enough for the refusal, and the attempt must not create the file.
  EXPECT_EQ(Swdb({"create-index", "S.DBF", "UTC.MEM", "NAME"}).exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "UTC.MEM"));
}

// An index whose header is sound but whose tree is not: info shows the
// header and says so, reindex builds a new tree from the header alone.
TEST_F(CreateIndexCommandTest, ADamagedTreeIsRebuiltFromTheHeader) {
  std::vector<std::string> records;
  for (int i = 0; i < 300; ++i) {
    // 7 and 300 have no common factor, so i * 7 % 300 gives 300 different names out of order, and
    // --unique leaves none out. FREQ takes 50 values, each in six records. The keys alone need 300
    // * 6 = 1800 bytes, more than one block of 512, so the root has children for the cycle case to
    // redirect.
    records.push_back(
        Record(i % 5 ? ' ' : '*', kFields,
               {"N" + std::to_string(i * 7 % 300), std::to_string(10 + i % 50) + ".5"}));
  }
  engine_.MakeDataFile(dir_ / "BIG.DBF", kFields, records);
  ASSERT_EQ(Swdb({"create-index", "BIG.DBF", "GOOD.NDX", "NAME", "--unique"}).exit_code, 0);
  ASSERT_EQ(Swdb({"create-index", "BIG.DBF", "NUM.NDX", "FREQ", "--type", "2"}).exit_code, 0);
  const std::string good = ReadWholeFile(dir_ / "GOOD.NDX");
  const std::string numeric = ReadWholeFile(dir_ / "NUM.NDX");
  static const struct {
    const char* what;
    // Changes bytes in place. root is the block number of the root node, and root_offset is where
    // the header stores that number.
    void (*damage)(std::string& bytes, uint16_t root, size_t root_offset);
  } kDamages[] = {
      {"root 0", [](std::string& b, uint16_t, size_t at) { b[at] = 0, b[at + 1] = 0; }},
      {"a cycle",
       [](std::string& b, uint16_t root, size_t) {
         // The first child of the root (both layouts keep it after the count).
         const size_t child = root * 512 + (b[0] == 0 ? 1 : 4);
         // The root becomes its own first child, low byte first, so a descent that does not notice
         // the cycle would never reach a leaf.
         b[child] = static_cast<char>(root);
         b[child + 1] = static_cast<char>(root >> 8);
       }},
      {"a node count of 0xFF",
       [](std::string& b, uint16_t root, size_t) { b[root * 512] = static_cast<char>(0xFF); }},
      {"random node bytes",
       [](std::string& b, uint16_t root, size_t) {
         // A fixed start value gives the same bytes on every run, so a failure can be repeated.
         // The shift by 16 skips the low bits, which repeat after short periods in a generator of
         // this kind.
         uint32_t state = 12345;
         for (size_t i = root * 512u; i < root * 512u + 512; ++i) {
           state = state * 1103515245 + 12345;
           b[i] = static_cast<char>(state >> 16);
         }
       }},
  };
  for (const auto& d : kDamages) {
    for (const bool type2 : {false, true}) {
      const char* index = type2 ? "NUM.NDX" : "GOOD.NDX";
      // A fresh copy for each case, so that damages do not add up.
      std::string bytes = type2 ? numeric : good;
      // The root's block number is stored at byte 2 in a type-2 index and at byte 0 in a type-3
      // index.
      const size_t root_offset = type2 ? 2 : 0;
      const uint16_t root =
          static_cast<uint16_t>(static_cast<uint8_t>(bytes[root_offset]) |
                                static_cast<uint8_t>(bytes[root_offset + 1]) << 8);
      d.damage(bytes, root, root_offset);
      WriteWholeFile(dir_ / index, bytes);
      const std::string where = std::string(d.what) + " in " + index;
      SwdbRun run = Swdb({"info", index});
      // Damage to the tree gives status 1, yet the header lines still appear on out in full,
      // because reindex depends on those same values.
      EXPECT_EQ(run.exit_code, 1) << where;
      EXPECT_EQ(run.out, type2 ? "type: 2\nkey: FREQ\nkey length: 6\nkey type: N\nunique: -\n"
                               : "type: 3\nkey: NAME\nkey length: 6\nkey type: C\nunique: yes\n")
          << where;
      EXPECT_EQ(run.err, std::string("swdb: ") + index +
                             ": the tree is damaged; swdb reindex rebuilds it from the header\n")
          << where;
      run = Swdb({"reindex", "BIG.DBF", index});
      EXPECT_EQ(run.exit_code, 0) << where << run.err;
      const SwdbRun check = Swdb({"check", "BIG.DBF", index});
      // The output is cut to 300 characters because a broken index could list a problem for each
      // of the 300 records.
      EXPECT_EQ(check.exit_code, 0) << where << check.out.substr(0, 300) << check.err;
      EXPECT_EQ(Swdb({"info", index}).exit_code, 0) << where;
      // The rebuilt index is the one a fresh build makes.
      EXPECT_EQ(ReadWholeFile(dir_ / index), type2 ? numeric : good) << where;
    }
  }
}

// Unlike create-index, reindex takes its expression from the existing file, so a missing index is
// an error and not a new target.
TEST_F(CreateIndexCommandTest, ReindexOfAMissingIndexFails) {
  const SwdbRun run = Swdb({"reindex", "S.DBF", "NONE.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: NONE.NDX: File not found (2)\n");
}

}  // namespace
}  // namespace tools::testing
