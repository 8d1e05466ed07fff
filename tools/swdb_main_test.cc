/*
 * Runs the built swdb binary in a fresh temporary directory and checks its command-line contract:
 * help exits with 0, and bad arguments exit with 2, a message on stderr and nothing on stdout.
 */
#include <gtest/gtest.h>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

TEST(SwdbMainTest, HelpListsEveryCommand) {
  TempDir dir;
  const SwdbRun run = RunSwdb({"--help"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  for (const char* command : {"info", "dump", "keys", "eval"}) {
    // The blank after the name keeps a longer word that merely begins with it from matching.
    EXPECT_NE(run.out.find(std::string("swdb ") + command + " "), std::string::npos) << command;
  }
}

TEST(SwdbMainTest, CommandHelpShowsItsUsage) {
  TempDir dir;
  const SwdbRun run = RunSwdb({"dump", "--help"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  // Searching backwards from position 0 can match only at the very start, so the usage line must
  // come first.
  EXPECT_EQ(run.out.rfind("usage: swdb dump FILE.DBF", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(SwdbMainTest, BadUsageExitsWithTwo) {
  static const std::vector<std::vector<std::string>> kCases = {
      {},
      {"frobnicate"},
      {"info"},
      {"info", "A.DBF", "B.DBF"},
      {"dump", "A.DBF", "--sideways"},
      {"dump", "A.DBF", "--index"},
      {"keys"},
      {"eval", "A.DBF"},
      {"eval", "-", "1", "--record", "1"},
      {"eval", "A.DBF", "1", "--record", "x"},
  };
  TempDir dir;
  for (const auto& arguments : kCases) {
    // The directory holds no A.DBF, so the status has to come from the arguments.
    const SwdbRun run = RunSwdb(arguments, dir.path());
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(arguments);
    EXPECT_NE(run.err.find("swdb"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace tools::testing
