/*
 * Runs swdb now against small SWSKED.DBF and DXSHOWS.DBF files and checks which records it lists,
 * in what order and with what summary. Expected rows are not spelled out: the cases hold record
 * numbers, and DumpRows fetches those records' rows from swdb dump, which ties the two commands to
 * one format. Most tests fix the day and time by option; the clock test runs the command in
 * process with a set UTC clock instead.
 */
#include "tools/now_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/database_test_util.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

std::vector<FieldLayout> Fields(const TableLayout& layout) {
  return {layout.fields.begin(), layout.fields.end()};
}

// These stand before kBroadcasts because its initializer reads kSwsked through Broadcast, and
// objects in one file are initialized in the order they are defined.
const std::vector<FieldLayout> kSwsked = Fields(SwskedLayout());
const std::vector<FieldLayout> kDxshows = Fields(DxshowsLayout());

std::string Broadcast(const std::string& start, const std::string& stop, const std::string& freq,
                      const std::string& station, const std::string& days, char deletion = ' ') {
  // The values follow the layout's field order, so a change of layout must be matched here. Fields
  // the rule does not read, apart from the station, stay blank.
  return Record(deletion, kSwsked, {start, stop, freq, station, "", "", days, "", "", ""});
}

std::string Airing(const std::string& day, const std::string& start, const std::string& program) {
  return Record(' ', kDxshows, {day, start, "", program, "", ""});
}

// Record numbers are the vector's order plus one; the frequencies are out
// of record order, so that the listing's order shows.
const std::vector<std::string> kBroadcasts = {
    Broadcast("1430", "1530", "9410.0", "Afternoon", ""),          // 1
    Broadcast("2300", "0100", "6000.0", "Across midnight", "Mo"),  // 2
    Broadcast("1200", "1200", "7300.0", "All day Sa", "Sa"),       // 3
    Broadcast("0000", "2400", "2500.0", "Round the clock", ""),    // 4
    Broadcast("1400", "1500", "5950.0", "Irregular", "irr"),       // 5
    Broadcast("99", "1500", "3000.0", "No time", ""),              // 6
    Broadcast("1400", "1600", "9410.0", "Runs", "1245"),           // 7
    Broadcast("1400", "1600", "11700.0", "Wrapping", "We-Mo"),     // 8
    Broadcast("1400", "1600", "15400.0", "List", "mo,We"),         // 9
    Broadcast("1400", "1600", "4000.0", "Deleted", "", '*'),       // 10
    Broadcast("2200", "2400", "12000.0", "To midnight", "Tu"),     // 11
};

// What the rule of db/on_air.h puts on the air, as swdb now lists it:
// by frequency, then by record number.
struct NowCase {
  const char* day;
  const char* at;
  // Expected record numbers in listing order. Records 1 and 7 share 9410.0 and so go by number.
  std::vector<int> records;
};
// The start minute counts and the stop minute does not: record 1 (1430 to 1530) is absent at 1429,
// present at 1529 and gone at 1530. A broadcast across midnight belongs to the day it starts, so
// record 2 (Mo 2300 to 0100) is on at Tu 0030 but not at Mo 0030. Equal start and stop make a full
// day: record 3 runs from Sa 1200 through Su 1159. Records 6 (unreadable start) and 10 (deleted)
// appear in no case.
const NowCase kNowCases[] = {
    {"Mo", "1430", {4, 5, 1, 7, 8, 9}},
    {"mo", "1429", {4, 5, 7, 8, 9}},
    {"Mo", "1529", {4, 1, 7, 8, 9}},
    {"Mo", "1530", {4, 7, 8, 9}},
    {"Mo", "1600", {4}},
    {"Tu", "1430", {4, 5, 1, 7}},
    {"Th", "1430", {4, 5, 1, 7, 8}},
    {"We", "1430", {4, 5, 1, 8, 9}},
    {"Mo", "2330", {4, 2}},
    {"Tu", "0030", {4, 2}},
    {"Mo", "0030", {4}},
    {"Tu", "0100", {4}},
    {"Tu", "2359", {4, 11}},
    {"We", "0000", {4}},
    {"Sa", "1300", {4, 3}},
    {"Su", "1159", {4, 3}},
    {"Su", "1200", {4}},
    {"Fr", "1159", {4}},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Empty text gives no lines, which is what a case without records compares with.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class NowCommandTest : public SwdbTest {
 protected:
  // At Tu 1430 record 4 is 59 minutes old and still due, while record 3, a full hour old, is not.
  // Records 6 and 7 lack a usable day or time and are expected in no listing.
  void SetUp() override {
    engine_.MakeDataFile(dir_ / "SWSKED.DBF", kSwsked, kBroadcasts);
    engine_.MakeDataFile(dir_ / "DXSHOWS.DBF", kDxshows,
                         {Airing("Tue", "1400", "Half an hour ago"),  // 1
                          Airing("TUE", "2300", "Later today"),       // 2
                          Airing("Tue", "1330", "An hour ago"),       // 3
                          Airing("tue", "1331", "59 minutes ago"),    // 4
                          Airing("Mon", "2330", "Yesterday"),         // 5
                          Airing("Xyz", "1500", "No day"),            // 6
                          Airing("Tue", "", "No time"),               // 7
                          Airing("Tue", "1430", "Now")});             // 8
  }

  // The rows dump gives for records, in that order.
  std::vector<std::string> DumpRows(const std::string& file, const std::vector<int>& records,
                                    bool csv) {
    std::vector<std::string> arguments = {"dump", file};
    if (csv) arguments.push_back("--csv");
    const std::vector<std::string> all = Lines(Swdb(arguments).out);
    std::vector<std::string> rows;
    if (csv) rows.push_back(all.at(0));
    for (const int record : records)
      rows.push_back(all.at(static_cast<size_t>(csv ? record : record - 1)));
    return rows;
  }
};

TEST_F(NowCommandTest, ListsWhatIsOnTheAirByFrequencyInTheRowsOfDump) {
  for (const NowCase& c : kNowCases) {
    const SwdbRun run = Swdb({"now", "--day", c.day, "--at", c.at});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Lines(run.out), DumpRows("SWSKED.DBF", c.records, false)) << c.day << " " << c.at;
  }
}

TEST_F(NowCommandTest, CsvHasDumpsHeaderAndRows) {
  // "." as DIR must behave like the default. Record 2 follows record 4 because 6000.0 is above
  // 2500.0.
  const SwdbRun run = Swdb({"now", ".", "--csv", "--day", "Mo", "--at", "2330"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Lines(run.out), DumpRows("SWSKED.DBF", {4, 2}, true));
  EXPECT_EQ(run.err, "swdb now: 2 broadcasts on the air on Mo at 2330 UTC\n");
}

TEST_F(NowCommandTest, DxListsTheAiringsDueByStartTime) {
  struct DxCase {
    const char* day;
    const char* at;
    std::vector<int> records;
    const char* summary;
  };
  // The summary's time is the minute less 59, held at 0: 1430 is minute 870, and 811 is 1331; at
  // 0010 it would be -49, so 0000. The window stays within the day: at Tu 0010 Monday's 2330
  // airing is left out though it began 40 minutes before.
  const DxCase cases[] = {
      {"Tu", "1430", {4, 1, 8, 2}, "swdb now: 4 DX airings on Tu starting 1331 UTC or later\n"},
      {"Tu", "0010", {3, 4, 1, 8, 2}, "swdb now: 5 DX airings on Tu starting 0000 UTC or later\n"},
      {"Tu", "2359", {2}, "swdb now: 1 DX airing on Tu starting 2300 UTC or later\n"},
      {"We", "0000", {}, "swdb now: 0 DX airings on We starting 0000 UTC or later\n"},
  };
  for (const DxCase& c : cases) {
    const SwdbRun run = Swdb({"now", "--dx", "--day", c.day, "--at", c.at});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Lines(run.out), DumpRows("DXSHOWS.DBF", c.records, false)) << c.day << " " << c.at;
    EXPECT_EQ(run.err, c.summary);
  }
}

TEST_F(NowCommandTest, ReadsTheDatabaseOfTheDirectoryGiven) {
  std::filesystem::create_directories(dir_ / "db");
  std::filesystem::create_directories(dir_ / "elsewhere");
  // The command asks for SWSKED.DBF, so the lower-case name also checks that case does not matter.
  std::filesystem::rename(dir_ / "SWSKED.DBF", dir_ / "db/swsked.dbf");
  // With or without the final slash, DIR is taken from the directory the command starts in.
  for (const char* directory : {"../db", "../db/"}) {
    const SwdbRun run =
        RunSwdb({"now", directory, "--day", "Mo", "--at", "1600"}, dir_ / "elsewhere");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Lines(run.out), DumpRows("db/swsked.dbf", {4}, false));
  }
}

TEST_F(NowCommandTest, Refusals) {
  std::filesystem::create_directory(dir_ / "other");
  // START and STOP are found and DAYS is not, which gives the field error of the last case.
  engine_.MakeDataFile(dir_ / "other/SWSKED.DBF", {{"START", 'C', 4, 0}, {"STOP", 'C', 4, 0}}, {});
  struct Refusal {
    std::vector<std::string> arguments;
    int exit_code;
    const char* err;
  };
  // Usage errors exit with 2 and engine failures with 1. 2400 is refused here although it is a
  // valid STOP in the records, and " 930" has four characters but is still no HHMM time.
  const Refusal refusals[] = {
      {{"now", "--at", "2400"}, 2, "swdb: now: --at is a UTC time HHMM from 0000 to 2359\n"},
      {{"now", "--at", "930"}, 2, "swdb: now: --at is a UTC time HHMM from 0000 to 2359\n"},
      {{"now", "--at", " 930"}, 2, "swdb: now: --at is a UTC time HHMM from 0000 to 2359\n"},
      {{"now", "--at", "12:30"}, 2, "swdb: now: --at is a UTC time HHMM from 0000 to 2359\n"},
      {{"now", "--at", "1260"}, 2, "swdb: now: --at is a UTC time HHMM from 0000 to 2359\n"},
      {{"now", "--day", "Monday"}, 2, "swdb: now: --day is Mo, Tu, We, Th, Fr, Sa or Su\n"},
      {{"now", "--day", "1"}, 2, "swdb: now: --day is Mo, Tu, We, Th, Fr, Sa or Su\n"},
      {{"now", "--at", "1200", "--at", "1300"}, 2, "swdb: now: --at given more than once\n"},
      {{"now", ".", "other"}, 2, "swdb: now: expected at most one DIR\n"},
      {{"now", "--at"}, 2, "swdb: now: option --at needs a value\n"},
      {{"now", "missing"}, 1, "swdb: missing/SWSKED.DBF: Path not found (3)\n"},
      {{"now", "other", "--dx"}, 1, "swdb: other/DXSHOWS.DBF: File not found (2)\n"},
      {{"now", "other"}, 1, "swdb: other/SWSKED.DBF: Field not found in database (119)\n"},
  };
  for (const Refusal& refusal : refusals) {
    const SwdbRun run = Swdb(refusal.arguments);
    EXPECT_EQ(run.exit_code, refusal.exit_code) << refusal.arguments.back();
    EXPECT_EQ(run.err, refusal.err);
    // Even the missing field is noticed before a header or row is printed.
    EXPECT_EQ(run.out, "");
  }
}

// Without --at or --day the system's UTC clock gives what is missing.
class NowClockTest : public DatabaseTest {};

TEST_F(NowClockTest, TheUtcClockGivesTheTimeOrDayNotGiven) {
  EngineFixture engine;
  engine.MakeDataFile(Path("SWSKED.DBF"), kSwsked, kBroadcasts);
  // Weekday 2 is Tu and the seconds are dropped, so now is minute 30 of that day.
  system_.SetUtcNow({{2026, 12, 22}, 2, 0, 30, 59});  // Tuesday 00:30:59
  struct ClockCase {
    std::vector<std::string> arguments;
    const char* summary;
  };
  // Each option replaces only its own half of the clock's answer: with --day Mo the time stays
  // 0030, when Monday's late broadcast has not begun, so the count falls from 2 to 1.
  const ClockCase cases[] = {
      {{directory_}, "swdb now: 2 broadcasts on the air on Tu at 0030 UTC\n"},
      {{directory_, "--day", "Mo"}, "swdb now: 1 broadcast on the air on Mo at 0030 UTC\n"},
      {{directory_, "--at", "1430"}, "swdb now: 4 broadcasts on the air on Tu at 1430 UTC\n"},
  };
  for (const ClockCase& c : cases) {
    EXPECT_EQ(RunCommand(NowCommand, c.arguments), kExitOk) << err_.str();
    // The exact comparison needs err_ to hold this run's summary alone.
    EXPECT_EQ(err_.str(), c.summary);
  }
}

}  // namespace
}  // namespace tools::testing
