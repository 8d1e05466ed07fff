/*
 * Runs the check command over small data files and indexes written into the test directory, and
 * compares its exit status and text. The fixture writes a data file of four records; a test then
 * adds indexes that agree with it, that disagree with it, or whose bytes it patches after writing.
 * Problems are expected on out, one line each with file, record number and fault separated by
 * tabs.
 */
#include <gtest/gtest.h>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 3, 0}};

class CheckCommandTest : public SwdbTest {
 protected:
  void SetUp() override {
    // The first character of each record is its delete mark; a space means the record is live.
    engine_.MakeDataFile(dir_ / "D.DBF", kFields, {" AAA", " BBB", " CCC", " DDD"});
  }
};

TEST_F(CheckCommandTest, SoundIndexPasses) {
  engine_.MakeIndex(dir_ / "GOOD.NDX", "NAME", 3, {{"AAA", 1}, {"BBB", 2}, {"CCC", 3}, {"DDD", 4}});
  const SwdbRun run = Swdb({"check", "D.DBF", "GOOD.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(CheckCommandTest, ReportsEveryKindOfProblem) {
  engine_.MakeIndex(dir_ / "GOOD.NDX", "NAME", 3, {{"AAA", 1}, {"BBB", 2}, {"CCC", 3}, {"DDD", 4}});
  // Each fault has its own entry here: record 2 is entered twice, record 4 stands under CCC though
  // it holds DDD, record 9 does not exist among four, and record 3 has no entry. The missing
  // record comes last, after the faults of the entries themselves.
  engine_.MakeIndex(dir_ / "BAD.NDX", "NAME", 3,
                    {{"AAA", 1}, {"BBB", 2}, {"BBB", 2}, {"CCC", 4}, {"ZZZ", 9}});
  const SwdbRun run = Swdb({"check", "D.DBF", "GOOD.NDX", "BAD.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "BAD.NDX\t2\textra\n"
            "BAD.NDX\t4\twrong key [CCC] [DDD]\n"
            "BAD.NDX\t9\tbeyond the file\n"
            "BAD.NDX\t3\tmissing\n");
}

TEST_F(CheckCommandTest, KeysOutOfOrder) {
  engine_.MakeIndex(dir_ / "SWAP.NDX", "NAME", 3, {{"AAA", 1}, {"BBB", 2}, {"CCC", 3}, {"DDD", 4}});
  // Swap the keys of the first two entries of the root leaf (block 1;
  // entries of 12 bytes from byte 4: child, record number, key).
  std::string bytes = ReadWholeFile(dir_ / "SWAP.NDX");
  // The first entry starts at 512 + 4 and its key 8 bytes later, at 512 + 12; the second key is
  // one entry of 12 bytes further, at 512 + 24. The assertions stop the test before it patches a
  // file laid out differently.
  ASSERT_EQ(bytes.substr(512 + 12, 3), "AAA");
  ASSERT_EQ(bytes.substr(512 + 24, 3), "BBB");
  bytes.replace(512 + 12, 3, "BBB");
  bytes.replace(512 + 24, 3, "AAA");
  WriteWholeFile(dir_ / "SWAP.NDX", bytes);
  const SwdbRun run = Swdb({"check", "D.DBF", "SWAP.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  // The stored key is printed first, then the one the record gives. Only record 2 is also out of
  // order, because AAA follows BBB; record 1 has no entry before it.
  EXPECT_EQ(run.out,
            "SWAP.NDX\t1\twrong key [BBB] [AAA]\n"
            "SWAP.NDX\t2\tout of order\n"
            "SWAP.NDX\t2\twrong key [AAA] [BBB]\n");
}

TEST_F(CheckCommandTest, NumericKeysComparedByValue) {
  const std::vector<FieldLayout> fields = {{"F", 'N', 5, 1}};
  engine_.MakeDataFile(
      dir_ / "N.DBF", fields,
      {Record(' ', fields, {"-0"}), Record(' ', fields, {"2.5"}), Record(' ', fields, {"10.0"})});
  // The key 10 must match the field text 10.0, which a comparison of the texts would refuse.
  engine_.MakeIndex(dir_ / "N.NDX", "F", 8, {{"-0", 1}, {"2.5", 2}, {"10", 3}}, false, 3, "N");
  const SwdbRun run = Swdb({"check", "N.DBF", "N.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

// A type-2 numeric key keeps ten significant digits of the number.
TEST_F(CheckCommandTest, TypeTwoKeysKeepTenDigits) {
  const std::vector<FieldLayout> fields = {{"V", 'N', 14, 4}};
  engine_.MakeDataFile(dir_ / "L.DBF", fields,
                       {Record(' ', fields, {"12345678.1234"}), Record(' ', fields, {"-0.0001"}),
                        Record(' ', fields, {"-98765432.5678"}), Record(' ', fields, {"0.0000"})});
  ASSERT_EQ(Swdb({"create-index", "L.DBF", "L2.NDX", "V", "--type", "2"}).exit_code, 0);
  SwdbRun run = Swdb({"check", "L.DBF", "L2.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // The entries run from the lowest number to the highest, so the record numbers are 3, 2, 4, 1.
  engine_.MakeIndex(dir_ / "BAD2.NDX", "V", 14,
                    {{"-98765432.57", 3}, {"-0.0001", 2}, {"0", 4}, {"12345678.12", 1}}, false, 2,
                    "N");
  run = Swdb({"check", "L.DBF", "BAD2.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "BAD2.NDX\t3\twrong key [-98765432.5700] [-98765432.5678]\n");
}

TEST_F(CheckCommandTest, ReportsRecordsPastTheHeadersCount) {
  // The index covers just records 1 and 2, in line with the count patched in below, so both
  // expected lines concern the data file and none the index.
  engine_.MakeIndex(dir_ / "GOOD.NDX", "NAME", 3, {{"AAA", 1}, {"BBB", 2}});
  std::string bytes = ReadWholeFile(dir_ / "D.DBF");
  bytes[4] = 2;  // the header counts 2 of the 4 records
  WriteWholeFile(dir_ / "D.DBF", bytes);
  const SwdbRun run = Swdb({"check", "D.DBF", "GOOD.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "D.DBF\t3\tpast the header's count of 2\n"
            "D.DBF\t4\tpast the header's count of 2\n");
}

TEST_F(CheckCommandTest, UnreadableIndexIsAnError) {
  WriteWholeFile(dir_ / "JUNK.NDX", std::string(600, 'x'));
  const SwdbRun run = Swdb({"check", "D.DBF", "JUNK.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: JUNK.NDX: File is not a valid NDX file (120)\n");
  // Naming no index at all is a usage error, with status 2 rather than 1.
  EXPECT_EQ(Swdb({"check", "D.DBF"}).exit_code, 2);
}

}  // namespace
}  // namespace tools::testing
