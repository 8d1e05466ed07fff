/*
 * Runs swdb info on files made afresh in the test's directory and compares its output, error text
 * and exit code exactly or by their beginning. Data files and indexes are covered in both layouts,
 * type 3 and type 2, along with awkward paths and files that cannot be opened.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

// With the deletion mark in front, the widths give the record length expected below: 1 + 10 + 7 +
// 1 + 4 = 23.
const std::vector<FieldLayout> kFields = {
    {"STATION", 'C', 10, 0}, {"FREQ", 'N', 7, 1}, {"ACTIVE", 'L', 1, 0}, {"START", 'C', 4, 0}};
// The first byte is the deletion mark. The second record is marked deleted, yet info counts it:
// "records: 2".
const std::vector<std::string> kRecords = {
    " BBC        9410.0T0300",
    "*VOA        6040.0F1200",
};

// The date the engine writes into the header on close: today, MM/DD/YY.
std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%y", std::localtime(&now));
  return text;
}

class InfoCommandTest : public SwdbTest {};

TEST_F(InfoCommandTest, DescribesADataFileAndItsFields) {
  engine_.MakeDataFile(dir_ / "STATIONS.DBF", kFields, kRecords);
  const SwdbRun run = Swdb({"info", "STATIONS.DBF"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "type: 3\nrecords: 2\nfields: 4\nrecord length: 23\nlast update: " + TodayText() +
                "\nmemo: no\n"
                "STATION\tC\t10\t0\nFREQ\tN\t7\t1\nACTIVE\tL\t1\t0\nSTART\tC\t4\t0\n");
}

TEST_F(InfoCommandTest, TellsTheOlderLayout) {
  engine_.MakeDataFile(dir_ / "OLD.DBF", kFields, kRecords, 2);
  const SwdbRun run = Swdb({"info", "OLD.DBF"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // A search back from position 0 can match only there, so this checks how the output begins.
  EXPECT_EQ(run.out.rfind("type: 2\nrecords: 2\n", 0), 0u) << run.out;
}

TEST_F(InfoCommandTest, DescribesAnIndex) {
  engine_.MakeIndex(dir_ / "BYSTAT.NDX", "STATION", 10, {{"BBC       ", 1}}, true);
  // Made as not unique, yet the type-2 index must show "-" and not "no".
  engine_.MakeIndex(dir_ / "OLDSTAT.NDX", "STATION", 10, {{"BBC       ", 1}}, false, 2);
  // The lower-case name must both be taken for an index and find BYSTAT.NDX.
  SwdbRun run = Swdb({"info", "bystat.ndx"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "type: 3\nkey: STATION\nkey length: 10\nkey type: C\nunique: yes\n");
  run = Swdb({"info", "OLDSTAT.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "type: 2\nkey: STATION\nkey length: 10\nkey type: C\nunique: -\n");
}

TEST_F(InfoCommandTest, OpensFilesInDirectoriesWithBlanksAndLowerCase) {
  std::filesystem::create_directories(dir_ / "my data/lower case");
  // The engine's own name rule would drop the blanks; the fixture is
  // written from inside its directory for the same reason.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "my data/lower case");
  engine_.MakeDataFile("STATIONS.DBF", kFields, kRecords);
  // The old directory is restored before the runs, which name the file by its path.
  std::filesystem::current_path(before);
  SwdbRun run = Swdb({"info", "my data/lower case/stations.dbf"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("type: 3\nrecords: 2\n", 0), 0u) << run.out;
  // An absolute path must work from an unrelated start directory.
  run = RunSwdb({"info", dir_ / "my data/lower case/STATIONS.DBF"}, "/");
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST_F(InfoCommandTest, ReportsEngineFailuresWithTheFileAsGiven) {
  WriteWholeFile(dir_ / "JUNK.DBF", "not a data file at all, not even close to one");
  struct Case {
    const char* path;
    const char* error;
  };
  // The message repeats the path in the case it was typed. The .ndx case goes through the index's
  // own opening steps, the others through OpenFiles.
  static const Case kCases[] = {
      {"nothere.dbf", "swdb: nothere.dbf: File not found (2)\n"},
      {"no dir/X.DBF", "swdb: no dir/X.DBF: Path not found (3)\n"},
      {"JUNK.DBF", "swdb: JUNK.DBF: File is not a valid DBF file (115)\n"},
      {"nothere.ndx", "swdb: nothere.ndx: File not found (2)\n"},
  };
  for (const Case& c : kCases) {
    const SwdbRun run = Swdb({"info", c.path});
    EXPECT_EQ(run.exit_code, 1) << c.path;
    EXPECT_EQ(run.err, c.error);
    // Each of these fails before the first line of a description is printed.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace tools::testing
