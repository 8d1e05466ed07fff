#include <gtest/gtest.h>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

class KeysCommandTest : public SwdbTest {};

TEST_F(KeysCommandTest, ListsEveryEntryInIndexOrder) {
  engine_.MakeIndex(dir_ / "NAMES.NDX", "NAME", 4,
                    {{"DDDD", 1}, {"BBBB", 2}, {"DDDD", 3}, {"AAAA", 4}, {"\x84ZZZ", 5}});
  const SwdbRun run = Swdb({"keys", "NAMES.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "4\tAAAA\n2\tBBBB\n1\tDDDD\n3\tDDDD\n5\t\xC3\xA4ZZZ\n");
}

TEST_F(KeysCommandTest, EmptyIndexListsNothing) {
  engine_.MakeIndex(dir_ / "EMPTY.NDX", "NAME", 4, {});
  const SwdbRun run = Swdb({"keys", "EMPTY.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(KeysCommandTest, NumericKeysInValueOrder) {
  engine_.MakeIndex(dir_ / "NUM.NDX", "FREQ", 8, {{"10", 1}, {"-2.5", 2}, {"9", 3}, {"0", 4}},
                    false, 3, "N");
  const SwdbRun run = Swdb({"keys", "NUM.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "2\t-2.5\n4\t 0\n3\t 9\n1\t 10\n");
}

TEST_F(KeysCommandTest, DamagedIndexIsReported) {
  WriteWholeFile(dir_ / "JUNK.NDX", std::string(512, '\x7f'));
  const SwdbRun run = Swdb({"keys", "JUNK.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: JUNK.NDX: File is not a valid NDX file (120)\n");
}

}  // namespace
}  // namespace tools::testing
