/*
 * Runs the set, delete and undelete commands through the swdb entry point and checks exit codes,
 * exact error text, table dumps and index keys. Most tests start from the fixture's S.DBF of three
 * records, BBC, VOA and RNZ, while one builds the sample schedule in its own directory. Tests of
 * refused edits compare file contents before and after, since an error code alone would not show a
 * partial write.
 */
#include <gtest/gtest.h>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

using SetCommandTest = StationFileTest;

TEST_F(SetCommandTest, ShapesValuesAsTheFieldEditorDoes) {
  struct Case {
    const char* assignment;
    const char* line;
  };
  // Text is padded to six characters, not bytes: B\xC3\xA4 is three bytes but two characters, so
  // four blanks follow. Blanks inside a number are dropped, which makes " 3 4.5" 34.50. 999.99 and
  // -99.99 are the extremes that fill the width of 6. An empty value gives zero in a numeric field
  // and a blank in a logical one.
  static const Case kCases[] = {
      {"STATION=DW", "2\t \tDW    \t  2.00\tF"},
      {"STATION=B\xC3\xA4", "2\t \tB\xC3\xA4    \t  2.00\tF"},  // stored as CP437 0x84
      {"station=RTI", "2\t \tRTI   \t  2.00\tF"},
      {"STATION=RADIOS", "2\t \tRADIOS\t  2.00\tF"},
      {"STATION=RADIO  ", "2\t \tRADIO \t  2.00\tF"},  // only blanks beyond the field
      {"FREQ=7", "2\t \tVOA   \t  7.00\tF"},
      {"FREQ= 3 4.5", "2\t \tVOA   \t 34.50\tF"},
      {"FREQ=-0.05", "2\t \tVOA   \t -0.05\tF"},
      {"FREQ=999.99", "2\t \tVOA   \t999.99\tF"},
      {"FREQ=-99.99", "2\t \tVOA   \t-99.99\tF"},
      {"FREQ=", "2\t \tVOA   \t  0.00\tF"},
      {"ON=y", "2\t \tVOA   \t  2.00\tY"},
      {"ON=", "2\t \tVOA   \t  2.00\t "},
  };
  for (const Case& c : kCases) {
    // Starts each case from fresh files. Without it the STATION set by earlier cases would remain,
    // and the FREQ and ON cases, which expect VOA, would fail.
    SetUp();
    const SwdbRun run = Swdb({"set", "S.DBF", "2", c.assignment});
    EXPECT_EQ(run.exit_code, 0) << c.assignment << run.err;
    const std::string dump = Swdb({"dump", "S.DBF"}).out;
    EXPECT_NE(dump.find(std::string(c.line) + "\n"), std::string::npos) << c.assignment << dump;
  }
}

TEST_F(SetCommandTest, MovesTheEntryInEveryNamedIndex) {
  const SwdbRun run = Swdb({"set", "S.DBF", "1", "STATION=ZZZ", "FREQ=9", "--index", "BYSTAT.NDX",
                            "--index", "BYFREQ.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Record 1 leads as BBC in station order, and as ZZZ it must come last, with its old key gone.
  EXPECT_EQ(Swdb({"keys", "BYSTAT.NDX"}).out, "3\tRNZ   \n2\tVOA   \n1\tZZZ   \n");
  EXPECT_EQ(Swdb({"keys", "BYFREQ.NDX"}).out, "2\t 2\n3\t 3\n1\t 9\n");
  EXPECT_EQ(Swdb({"check", "S.DBF", "BYSTAT.NDX", "BYFREQ.NDX"}).exit_code, 0);
}

// The order of the indexes matters: BYFREQ.NDX comes first and can take the new key, then
// BYSTAT.NDX refuses VOA, which record 2 holds. The unchanged files show that neither the record
// nor the first index was altered before the refusal.
TEST_F(SetCommandTest, DuplicateInAUniqueIndexChangesNothing) {
  const std::string before = Files();
  const SwdbRun run = Swdb({"set", "S.DBF", "1", "FREQ=5", "STATION=VOA", "--index", "BYFREQ.NDX",
                            "--index", "BYSTAT.NDX"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "swdb: BYSTAT.NDX: Duplicate key not allowed (124)\n");
  EXPECT_EQ(Files(), before);
}

// Record 2 already holds VOA, so the key found in the unique index is its own and must not count
// as a duplicate, even though FREQ makes this a real change.
TEST_F(SetCommandTest, KeepingItsOwnKeyIsNoDuplicate) {
  const SwdbRun run = Swdb({"set", "S.DBF", "2", "STATION=VOA", "FREQ=8", "--index", "BYSTAT.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Swdb({"check", "S.DBF", "BYSTAT.NDX"}).exit_code, 0);
}

TEST_F(SetCommandTest, RefusedValuesAndBadRecords) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* error;
  };
  // Exit code 2 marks arguments that are malformed in themselves, 1 those that are well formed but
  // that the table cannot take. Decimals count towards the width: 1000 needs "1000.00", seven
  // characters for a field of six. The case with STATION=DW and FREQ=5000 shows that one bad value
  // also holds back the good one. \xE2\x82\xAC is valid UTF-8 with no CP437 character, while \xC3
  // is an incomplete sequence.
  const Case kCases[] = {
      {{"set", "S.DBF", "1", "ON=x"},
       2,
       "swdb: set: not a logical value (Y, N, T or F) for ON: x\n"},
      {{"set", "S.DBF", "1", "FREQ=1a"}, 2, "swdb: set: not a number for FREQ: 1a\n"},
      {{"set", "S.DBF", "1", "FREQ=1..2"}, 2, "swdb: set: not a number for FREQ: 1..2\n"},
      {{"set", "S.DBF", "1", "NOSUCH=1"}, 1, "swdb: S.DBF: Field not found in database (119)\n"},
      // A value the field cannot hold is refused whole, never cut or
      // stored as asterisks.
      {{"set", "S.DBF", "1", "FREQ=123456"},
       1,
       "swdb: FREQ: 123456 does not fit the field's width of 6 (2 decimals)\n"},
      {{"set", "S.DBF", "1", "FREQ=1000"},
       1,
       "swdb: FREQ: 1000 does not fit the field's width of 6 (2 decimals)\n"},
      {{"set", "S.DBF", "1", "FREQ=-100"},
       1,
       "swdb: FREQ: -100 does not fit the field's width of 6 (2 decimals)\n"},
      {{"set", "S.DBF", "1", "STATION=DEUTSCHE WELLE"},
       1,
       "swdb: STATION: the value is 14 characters, the field holds 6\n"},
      {{"set", "S.DBF", "1", "STATION=B\xC3\xA4r VOA"},
       1,
       "swdb: STATION: the value is 7 characters, the field holds 6\n"},
      {{"set", "S.DBF", "1", "STATION=DW", "FREQ=5000"},
       1,
       "swdb: FREQ: 5000 does not fit the field's width of 6 (2 decimals)\n"},
      {{"set", "S.DBF", "4", "FREQ=1"},
       1,
       "swdb: S.DBF: Erroneous record number or sector address (113)\n"},
      {{"set", "S.DBF", "0", "FREQ=1"}, 2, "swdb: set: not a record number: 0\n"},
      {{"set", "S.DBF", "1", "FREQ"}, 2, "swdb: set: expected FIELD=VALUE in CP437 text: FREQ\n"},
      {{"set", "S.DBF", "1", "STATION=\xE2\x82\xAC"},
       2,
       "swdb: set: expected FIELD=VALUE in CP437 text: STATION=\xE2\x82\xAC\n"},
      {{"set", "S.DBF", "1", "STATION=\xC3"},
       2,
       "swdb: set: expected FIELD=VALUE in CP437 text: STATION=\xC3\n"},
      {{"set", "S.DBF", "1"}, 2, "swdb: set: expected FILE.DBF RECNO FIELD=VALUE...\n"},
      {{"set", "S.DBF", "1", "STATION=X", "--index", "BYSTAT.NDX", "--index", "./bystat.ndx"},
       2,
       "swdb: ./bystat.ndx: the same index is named twice\n"},
  };
  // One snapshot serves all cases, as none may write; a mismatch at the end does not tell which
  // case did.
  const std::string before = Files();
  for (const Case& c : kCases) {
    const SwdbRun run = Swdb(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.error;
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_EQ(Files(), before);
}

// The sample schedule: FREQ holds a number of 8 with 1 decimal, START four
// characters.
TEST(SetCommandSampleTest, ValuesTooLargeForTheScheduleAreRefused) {
  TempDir dir;
  ASSERT_EQ(RunSwdb({"sample", "."}, dir.path()).exit_code, 0);
  // Reads both files anew on each call, so the comparison covers the index as well as the table.
  const auto files = [&dir] {
    return ReadWholeFile(dir / "SWSKED.DBF") + ReadWholeFile(dir / "TIMESKED.NDX");
  };
  const std::string before = files();
  // With its decimal, 123456789 takes 11 characters against a width of 8. Both fields are part of
  // the TIMESKED key, so a stored value would also disturb the index.
  static const struct {
    const char* assignment;
    const char* error;
  } kCases[] = {
      {"FREQ=123456789", "swdb: FREQ: 123456789 does not fit the field's width of 8 (1 decimal)\n"},
      {"START=123456789", "swdb: START: the value is 9 characters, the field holds 4\n"},
  };
  for (const auto& c : kCases) {
    const SwdbRun run =
        RunSwdb({"set", "SWSKED.DBF", "12", c.assignment, "--index", "TIMESKED.NDX"}, dir.path());
    EXPECT_EQ(run.exit_code, 1) << c.assignment;
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_EQ(files(), before);
}

TEST_F(SetCommandTest, DeleteAndUndeleteSetTheMark) {
  SwdbRun run = Swdb({"delete", "S.DBF", "2", "--index", "BYSTAT.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Swdb({"dump", "S.DBF"}).out,
            "1\t \tBBC   \t  1.50\tT\n2\t*\tVOA   \t  2.00\tF\n3\t \tRNZ   \t  3.00\tT\n");
  run = Swdb({"undelete", "S.DBF", "2"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Each dump line is 20 characters long, so 40 covers records 1 and 2.
  EXPECT_EQ(Swdb({"dump", "S.DBF"}).out.substr(0, 40),
            "1\t \tBBC   \t  1.50\tT\n2\t \tVOA   \t  2.00\tF\n");
  // Marking a record leaves its index entries in place, so BYFREQ.NDX still agrees though neither
  // command named it.
  EXPECT_EQ(Swdb({"check", "S.DBF", "BYSTAT.NDX", "BYFREQ.NDX"}).exit_code, 0);
  run = Swdb({"delete", "S.DBF", "9"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Swdb({"undelete", "S.DBF"}).exit_code, 2);
}

// The key starts with D or A according to the deletion mark, so deleting record 1 changes ABBC to
// DBBC and moves it from first to last although no field changes.
TEST_F(SetCommandTest, KeyOnTheDeletionMarkMoves) {
  ASSERT_EQ(
      Swdb({"create-index", "S.DBF", "DEL.NDX", "IIF(DELETED(), [D], [A]) + STATION"}).exit_code,
      0);
  ASSERT_EQ(Swdb({"delete", "S.DBF", "1", "--index", "DEL.NDX"}).exit_code, 0);
  EXPECT_EQ(Swdb({"keys", "DEL.NDX"}).out, "3\tARNZ   \n2\tAVOA   \n1\tDBBC   \n");
  EXPECT_EQ(Swdb({"check", "S.DBF", "DEL.NDX"}).exit_code, 0);
}

}  // namespace
}  // namespace tools::testing
