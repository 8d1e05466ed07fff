#include <gtest/gtest.h>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

TEST(KeysCommandTest, ListsEveryEntryInIndexOrder) {
  TempDir dir;
  EngineFixture engine;
  engine.MakeIndex(dir / "NAMES.NDX", "NAME", 4,
                   {{"DDDD", 1}, {"BBBB", 2}, {"DDDD", 3}, {"AAAA", 4}, {"\x84ZZZ", 5}});
  const SwdbRun run = RunSwdb({"keys", "NAMES.NDX"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "4\tAAAA\n2\tBBBB\n1\tDDDD\n3\tDDDD\n5\t\xC3\xA4ZZZ\n");
}

TEST(KeysCommandTest, EmptyIndexListsNothing) {
  TempDir dir;
  EngineFixture engine;
  engine.MakeIndex(dir / "EMPTY.NDX", "NAME", 4, {});
  const SwdbRun run = RunSwdb({"keys", "EMPTY.NDX"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(KeysCommandTest, NumericKeysInValueOrder) {
  TempDir dir;
  EngineFixture engine;
  engine.MakeIndex(dir / "NUM.NDX", "FREQ", 8, {{"10", 1}, {"-2.5", 2}, {"9", 3}, {"0", 4}}, false,
                   3, "N");
  const SwdbRun run = RunSwdb({"keys", "NUM.NDX"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "2\t-2.5\n4\t 0\n3\t 9\n1\t 10\n");
}

TEST(KeysCommandTest, DamagedIndexIsReported) {
  TempDir dir;
  WriteWholeFile(dir / "JUNK.NDX", std::string(512, '\x7f'));
  const SwdbRun run = RunSwdb({"keys", "JUNK.NDX"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: JUNK.NDX: File is not a valid NDX file (120)\n");
}

}  // namespace
}  // namespace tools::testing
