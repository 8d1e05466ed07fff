/*
 * Runs eval on a file of three records, and once without a file, checking output, messages and
 * exit codes.
 */
#include <gtest/gtest.h>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

class EvalCommandTest : public SwdbTest {
 protected:
  // Each image is 9 characters: the blank deletion mark, 5 for NAME and 3 for N. BETA has N = 0
  // for the division below.
  void SetUp() override {
    engine_.MakeDataFile(dir_ / "T.DBF", {{"NAME", 'C', 5, 0}, {"N", 'N', 3, 0}},
                         {" ALPHA  5", " BETA   0", " GAMMA 12"});
  }
};

// Record 3 gives 12 / 12 = 1; record 2 divides by 0 and prints status 141 with an empty result,
// yet the exit code stays 0.
TEST_F(EvalCommandTest, PrintsTheTypeThenEachResult) {
  static const struct {
    std::vector<std::string> arguments;
    const char* out;
  } kCases[] = {
      // Every record, blanks shown.
      {{"eval", "T.DBF", "NAME"}, "type: C\n1\t0\t[ALPHA]\n2\t0\t[BETA ]\n3\t0\t[GAMMA]\n"},
      // The named records in the order given, a failure for one record.
      {{"eval", "T.DBF", "12 / N", "--record", "3", "--record", "2"},
       "type: N\n3\t0\t[ 1]\n2\t141\t[]\n"},
      // Without a file.
      {{"eval", "-", "[a]+[b] = [ab]"}, "type: L\n0\t0\t[T]\n"},
  };
  for (const auto& c : kCases) {
    const SwdbRun run = Swdb(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.arguments[2] << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.arguments[2];
  }
}

TEST_F(EvalCommandTest, CompileFailureIsAUsageError) {
  const SwdbRun run = Swdb({"eval", "T.DBF", "NAME +"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "swdb: NAME +: Data Type mismatch (137)\n");
  EXPECT_EQ(run.out, "");
}

// The expression compiles, so this is exit code 1 and not 2: only reading record 4 of 3 fails.
TEST_F(EvalCommandTest, RecordBeyondTheFileIsAnEngineFailure) {
  const SwdbRun run = Swdb({"eval", "T.DBF", "NAME", "--record", "4"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: T.DBF: Erroneous record number or sector address (113)\n");
}

}  // namespace
}  // namespace tools::testing
