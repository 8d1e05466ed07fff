// The line each writing command ends with, check's line when all is well,
// and failures reported against the file they concern with the system's
// reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

class SwdbMessagesTest : public SwdbTest {};

// In order, on the sample database: each command's one line on out, and
// nothing on err but check's line.
TEST_F(SwdbMessagesTest, EveryWritingCommandSaysWhatItDid) {
  ASSERT_EQ(Swdb({"sample", "db"}).exit_code, 0);
  static const struct {
    std::vector<std::string> arguments;
    const char* out;
    const char* err = "";
  } kSteps[] = {
      {{"set", "db/SWSKED.DBF", "1", "FREQ=9999"},
       "swdb set: record 1 of db/SWSKED.DBF written; entries moved in TIMESKED.NDX\n"},
      {{"set", "db/SWSKED.DBF", "1", "FREQ=9999"},
       "swdb set: record 1 of db/SWSKED.DBF already holds these values; nothing written\n"},
      {{"set", "db/SWSKED.DBF", "1", "START=0001", "STATION=Zulu"},
       "swdb set: record 1 of db/SWSKED.DBF written; entries moved in TIMESKED.NDX, SWSKED.NDX\n"},
      {{"set", "db/SWSKED.DBF", "1", "REMARKS=noted"},
       "swdb set: record 1 of db/SWSKED.DBF written; no index entry moved\n"},
      {{"delete", "db/SWSKED.DBF", "2"},
       "swdb delete: record 2 of db/SWSKED.DBF marked deleted; no index entry moved\n"},
      {{"delete", "db/SWSKED.DBF", "2"},
       "swdb delete: record 2 of db/SWSKED.DBF is already marked deleted; nothing written\n"},
      {{"undelete", "db/SWSKED.DBF", "2"},
       "swdb undelete: record 2 of db/SWSKED.DBF no longer marked deleted; no index entry moved\n"},
      {{"undelete", "db/SWSKED.DBF", "2"},
       "swdb undelete: record 2 of db/SWSKED.DBF is not marked deleted; nothing written\n"},
      {{"create-index", "db/SWSKED.DBF", "db/FREQ.NDX", "STR(FREQ,8,1)"},
       "swdb create-index: db/FREQ.NDX: 3275 entries written\n"},
      {{"reindex", "db/SWSKED.DBF", "db/TIMESKED.NDX"},
       "swdb reindex: db/TIMESKED.NDX: 3275 entries written\n"},
      {{"check", "db/SWSKED.DBF", "db/TIMESKED.NDX", "db/SWSKED.NDX", "db/FREQ.NDX"},
       "",
       "swdb check: 3275 records, 3 indexes, 9825 entries: no problems\n"},
      {{"check", "db/DXSHOWS.DBF", "db/DXSHOWS.NDX"},
       "",
       "swdb check: 324 records, 1 index, 324 entries: no problems\n"},
  };
  for (const auto& step : kSteps) {
    const SwdbRun run = Swdb(step.arguments);
    EXPECT_EQ(run.exit_code, 0) << step.arguments[0] << run.err;
    EXPECT_EQ(run.out, step.out) << step.arguments[0];
    EXPECT_EQ(run.err, step.err) << step.arguments[0];
  }
  // A check that finds a problem ends without the line.
  ASSERT_EQ(Swdb({"create-index", "db/DXSHOWS.DBF", "db/OTHER.NDX", "STATION"}).exit_code, 0);
  const SwdbRun bad = Swdb({"check", "db/SWSKED.DBF", "db/OTHER.NDX"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err.find("no problems"), std::string::npos) << bad.err;
}

// A directory the user cannot write is reported against the directory, not
// against the list being imported. The tests may run as root, whom modes
// do not bind: swdb then runs as nobody.
TEST_F(SwdbMessagesTest, AnUnwritableDirectoryIsReportedAgainstItself) {
  std::filesystem::create_directory(dir_ / "ro");
  std::filesystem::permissions(dir_ / "ro", std::filesystem::perms(0555));
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  WriteWholeFile(dir_ / "list.csv",
                 "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;"
                 "P:35;Start:60;Stop:60\n9410;0500-0600;;G;BBC;E;EAf;wof;1;;\n");
  std::filesystem::permissions(dir_ / "list.csv", std::filesystem::perms(0644));
  std::vector<std::string> arguments = {SWB_BINARY_DIR "/bin/swdb", "import-eibi", "list.csv",
                                        "ro"};
  const SwdbRun run =
      geteuid() == 0
          ? RunProgram("setpriv",
                       {"--reuid=65534", "--regid=65534", "--clear-groups", arguments[0],
                        arguments[1], arguments[2], arguments[3]},
                       dir_.path())
          : RunProgram(arguments[0], {arguments[1], arguments[2], arguments[3]}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("swdb: ro: ")) << run.err;
  EXPECT_NE(run.err.find("Access denied"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("list.csv"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "ro"));
}

}  // namespace
}  // namespace tools::testing
