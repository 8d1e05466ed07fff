#include <gtest/gtest.h>

#include <filesystem>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 6, 0}, {"FREQ", 'N', 6, 1}};

class CreateIndexCommandTest : public SwdbTest {
 protected:
  void SetUp() override {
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
  EXPECT_EQ(Swdb({"keys", "BYNAME.NDX"}).out, "2\tALPHA \n4\tBRAVO \n1\tDELTA \n3\tDELTA \n");
  run = Swdb({"info", "BYNAME.NDX"});
  EXPECT_EQ(run.out, "type: 3\nkey: NAME\nkey length: 6\nkey type: C\nunique: no\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "BYNAME.NDX.TMP"));
}

TEST_F(CreateIndexCommandTest, NumericKeysInBothLayouts) {
  ASSERT_EQ(Swdb({"create-index", "S.DBF", "F3.NDX", "FREQ"}).exit_code, 0);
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
  EXPECT_EQ(run.err, "swdb: U.NDX: 1 record with a duplicate key left out\n");
  EXPECT_EQ(Swdb({"keys", "U.NDX"}).out, "2\tALPHA \n4\tBRAVO \n1\tDELTA \n");
  EXPECT_EQ(Swdb({"info", "U.NDX"}).out,
            "type: 3\nkey: NAME\nkey length: 6\nkey type: C\nunique: yes\n");
}

TEST_F(CreateIndexCommandTest, FailedBuildLeavesTheOldIndexAlone) {
  engine_.MakeDataFile(
      dir_ / "T.DBF", kFields,
      {Record(' ', kFields, {"SIXSIX", "1"}), Record(' ', kFields, {"FOUR", "2"})});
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
  ASSERT_EQ(Swdb({"create-index", "EMPTY.DBF", "E.NDX", "NAME+NAME"}).exit_code, 0);
  EXPECT_EQ(Swdb({"info", "E.NDX"}).out,
            "type: 3\nkey: NAME+NAME\nkey length: 12\nkey type: C\nunique: no\n");
  EXPECT_EQ(Swdb({"keys", "E.NDX"}).out, "");
}

TEST_F(CreateIndexCommandTest, RefusesExpressionsThatCannotBeKeys) {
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
  const std::string unique_info = Swdb({"info", "U.NDX"}).out;
  const std::string numeric_keys = Swdb({"keys", "F2.NDX"}).out;
  // The data file changes behind the indexes' back.
  engine_.MakeDataFile(
      dir_ / "S.DBF", kFields,
      {Record(' ', kFields, {"ZULU", "1.0"}), Record(' ', kFields, {"ALPHA", "2.0"}),
       Record(' ', kFields, {"ZULU", "3.0"})});
  EXPECT_EQ(Swdb({"check", "S.DBF", "U.NDX"}).exit_code, 1);
  SwdbRun run = Swdb({"reindex", "S.DBF", "U.NDX"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "swdb: U.NDX: 1 record with a duplicate key left out\n");
  EXPECT_EQ(Swdb({"info", "U.NDX"}).out, unique_info);
  EXPECT_EQ(Swdb({"keys", "U.NDX"}).out, "2\tALPHA \n1\tZULU  \n");
  run = Swdb({"reindex", "S.DBF", "F2.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Swdb({"check", "S.DBF", "F2.NDX"}).exit_code, 0);
  // The type-2 key keeps its width.
  const std::string rebuilt = Swdb({"keys", "F2.NDX"}).out;
  EXPECT_EQ(rebuilt.find('\t'), 1u);
  EXPECT_EQ(rebuilt.substr(2, rebuilt.find('\n') - 2).size(),
            numeric_keys.substr(2, numeric_keys.find('\n') - 2).size());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "U.NDX.TMP"));
}

TEST_F(CreateIndexCommandTest, ReindexOfAMissingIndexFails) {
  const SwdbRun run = Swdb({"reindex", "S.DBF", "NONE.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: NONE.NDX: File not found (2)\n");
}

}  // namespace
}  // namespace tools::testing
