/*
 * Tests the sample schedule at three levels: the generated broadcasts and airings, the files
 * WriteSampleDatabase makes of them, and the swdb commands run in process or as the built program.
 * The generators give the same records on each call, so tests write a database and then call them
 * again to learn what it should hold. Whole directories are compared as maps from file name to
 * bytes, which also catches files left over or missing. Failure tests inject write errors, locks
 * and kills through the system layer and then look at the outcome and the files left behind.
 */
#include "tools/sample.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "db/database.h"
#include "tools/database_test_util.h"
#include "tools/swdb_test_util.h"
#include "tools/utc_mem.h"

namespace tools {
namespace {

using testing::DatabaseTest;
using testing::DirectoryBytes;
using testing::ReadWholeFile;

// Accepts four digits that form a time of day. "2400" passes only as a stop: its hours fail the
// limit of 24, so the text itself is compared, and "2430" fails either way. The digit test comes
// first because std::stoi would throw on text that does not start with a number.
bool IsTime(const std::string& text, bool stop) {
  if (text.size() != 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  const int hours = std::stoi(text.substr(0, 2));
  const int minutes = std::stoi(text.substr(2));
  return minutes < 60 && (hours < 24 || (stop && text == "2400"));
}

class SampleTest : public DatabaseTest {
 protected:
  // The prefix is put straight before each file name, so a directory needs its final "/". A failed
  // write is noted with EXPECT and the test goes on, as the fatal ASSERT macros cannot be used in
  // a function that returns a value.
  SampleCounts Write(const std::string& prefix) {
    SampleCounts counts;
    EXPECT_TRUE(WriteSampleDatabase(tables_, expressions_, prefix, counts).ok());
    return counts;
  }
};

TEST_F(SampleTest, WritesTheWholeDatabase) {
  const SampleCounts counts = Write(Prefix());
  std::set<std::string> names;
  for (const auto& [name, bytes] : DirectoryBytes(directory_)) names.insert(name);
  // No UTC.MEM: the browser then shows the system's UTC.
  EXPECT_EQ(names, (std::set<std::string>{"DXSHOWS.DBF", "DXSHOWS.NDX", "SWSKED.DBF", "SWSKED.NDX",
                                          "TIMEDX.NDX", "TIMESKED.NDX"}));
  EXPECT_EQ(ReadTable("SWSKED.DBF").records.size(), counts.broadcasts);
  EXPECT_EQ(ReadTable("DXSHOWS.DBF").records.size(), counts.dx_airings);
}

TEST_F(SampleTest, SameBytesOnEveryRun) {
  std::filesystem::create_directory(Path("one"));
  std::filesystem::create_directory(Path("two"));
  Write(Path("one/"));
  Write(Path("two/"));
  const auto one = DirectoryBytes(Path("one"));
  // Two empty directories would compare equal too, so the number of files is checked before the
  // bytes.
  EXPECT_EQ(one.size(), 6u);
  EXPECT_TRUE(one == DirectoryBytes(Path("two")));
}

TEST_F(SampleTest, FieldsAreWhatTheBrowserAndTheKeysExpect) {
  Write(Prefix());
  // Flattens a table's field list into one text, each field as name, type, length and decimals: a
  // one-decimal number of width 8 named FREQ becomes "FREQ N8.1;". One comparison then covers the
  // order of the fields as well as their shapes.
  const auto layout = [](const testing::DatabaseTest::Table& table) {
    std::string text;
    for (const auto& f : table.fields) {
      text +=
          f.name + " " + f.type + std::to_string(f.length) + "." + std::to_string(f.decimals) + ";";
    }
    return text;
  };
  EXPECT_EQ(layout(ReadTable("SWSKED.DBF")),
            "START C4.0;STOP C4.0;FREQ N8.1;STATION C24.0;LANGUAGE C10.0;TARGET C10.0;"
            "DAYS C7.0;SITE C12.0;COUNTRY C3.0;REMARKS C30.0;");
  EXPECT_EQ(layout(ReadTable("DXSHOWS.DBF")),
            "DAY C3.0;START C4.0;STATION C24.0;PROGRAM C30.0;FREQS C40.0;NOTES C40.0;");
}

TEST_F(SampleTest, EveryIndexHoldsEveryRecordUnderItsKey) {
  Write(Prefix());
  // The frequency is right-aligned to eight places in the key, so text order is also number order:
  // "  9410.0" sorts before " 15400.0" because a blank sorts before a digit.
  EXPECT_EQ(CheckPair("SWSKED.DBF", "TIMESKED.NDX"), "START+STR(FREQ,8,1)");
  EXPECT_EQ(CheckPair("SWSKED.DBF", "SWSKED.NDX"), "UPPER(STATION)+START");
  EXPECT_EQ(CheckPair("DXSHOWS.DBF", "TIMEDX.NDX"),
            "STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START");
  EXPECT_EQ(CheckPair("DXSHOWS.DBF", "DXSHOWS.NDX"),
            "UPPER(STATION)+STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START");
}

TEST_F(SampleTest, TimeIndexRunsThroughTheDayAndTheWeek) {
  Write(Prefix());
  table::FileHandle index = 0;
  table::StatusCode status = 0;
  int16_t index_type = 0, unique = 0, key_length = 0;
  table::HostString expression, key_type;
  tables_.OpenIndex(index, status, Path("TIMEDX.NDX"), index_type, unique, expression, key_length,
                    key_type, table::kOpenExisting | table::kBufferedAccess);
  ASSERT_EQ(status, 0);
  table::HostString key;
  table::RecordNumber record = 0;
  tables_.SeekKey(index, status, key, record, table::SeekFirst);
  ASSERT_EQ(status, 0);
  // The next seek writes into the same key variable, so the first key is copied before it is lost.
  const std::string first = key;
  tables_.SeekKey(index, status, key, record, table::SeekLast);
  ASSERT_EQ(status, 0);
  tables_.CloseIndex(index, status);
  const Table dx = ReadTable("DXSHOWS.DBF");
  // Sunday (position 1 in the week text) comes first, Saturday (19) last.
  EXPECT_EQ(first.substr(0, 2), " 1");
  EXPECT_EQ(key.substr(0, 2), "19");
  // Record numbers start at 1 and table rows at 0. After the second seek, record still names the
  // last entry of the index, so its row must be a Saturday.
  EXPECT_EQ(dx.Value(static_cast<size_t>(record) - 1, "DAY"), "Sat");
}

TEST_F(SampleTest, BroadcastsLookLikeAPublishedSchedule) {
  const std::vector<Broadcast> broadcasts = SampleBroadcasts();
  ASSERT_GE(broadcasts.size(), 2000u);
  ASSERT_LE(broadcasts.size(), 6000u);
  std::set<std::string> stations;
  size_t early = 0;
  for (const Broadcast& b : broadcasts) {
    EXPECT_TRUE(IsTime(b.start, false)) << b.start;
    EXPECT_TRUE(IsTime(b.stop, true)) << b.stop;
    EXPECT_NE(b.start, b.stop);
    EXPECT_GE(b.frequency, 2000);
    EXPECT_LE(b.frequency, 26100);
    // The length limits from here on are the widths of the SWSKED.DBF fields; a longer text would
    // not fit its field whole.
    EXPECT_LE(b.station.size(), 24u);
    EXPECT_LE(b.language.size(), 10u);
    EXPECT_LE(b.target.size(), 10u);
    EXPECT_LE(b.days.size(), 7u);
    EXPECT_LE(b.site.size(), 12u);
    EXPECT_LE(b.country.size(), 3u);
    EXPECT_LE(b.remarks.size(), 30u);
    stations.insert(b.station);
    // Times are four digits with leading zeros, so comparing them as text gives the order of the
    // clock, the same comparison the browser's selection makes.
    if (b.start >= "0300" && b.start <= "0600") ++early;
  }
  EXPECT_GE(stations.size(), 40u);
  // START >= [0300] .AND. START <= [0600] picks a real share, not most.
  EXPECT_GT(early * 100, broadcasts.size() * 5);
  EXPECT_LT(early * 100, broadcasts.size() * 30);
  EXPECT_TRUE(std::is_sorted(
      broadcasts.begin(), broadcasts.end(),
      [](const Broadcast& a, const Broadcast& b) { return a.frequency < b.frequency; }));
}

TEST_F(SampleTest, SelectionOfTheEarlyMorningMatchesThatShare) {
  Write(Prefix());
  table::FileHandle data = 0;
  table::StatusCode status = 0;
  int16_t file_type = 0;
  tables_.OpenDataFile(data, status, Path("SWSKED.DBF"), file_type,
                       table::kOpenExisting | table::kBufferedAccess);
  ASSERT_EQ(status, 0);
  table::HostString compiled, result_type;
  // The expression is compiled once against the open table and then evaluated on each record's
  // image. A logical result, type L, comes back as "T" for a record that is selected.
  expressions_.CompileExpression(data, status, "START >= [0300] .AND. START <= [0600]", compiled,
                                 result_type);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(result_type, "L");
  const std::vector<Broadcast> broadcasts = SampleBroadcasts();
  size_t selected = 0, expected = 0;
  // Records are numbered from 1, so record r is set beside broadcasts[r - 1]. Only the two totals
  // are compared, not the choice made for each record.
  for (size_t r = 1; r <= broadcasts.size(); ++r) {
    table::HostString image, result;
    tables_.ReadRecord(data, status, static_cast<double>(r), image);
    ASSERT_EQ(status, 0);
    expressions_.EvaluateExpression(status, compiled, static_cast<double>(r), image, result);
    ASSERT_EQ(status, 0);
    if (result == "T") ++selected;
    const Broadcast& b = broadcasts[r - 1];
    if (b.start >= "0300" && b.start <= "0600") ++expected;
  }
  tables_.CloseDataFile(data, status, table::kCloseStopOnHeaderFailure);
  EXPECT_EQ(selected, expected);
  // Without this, a selection that matched nothing on either side would pass as 0 == 0.
  EXPECT_GT(selected, 0u);
}

TEST_F(SampleTest, DxAiringsFollowTheirStationsBroadcasts) {
  const std::vector<Broadcast> broadcasts = SampleBroadcasts();
  const std::vector<DxAiring> airings = SampleDxShows(broadcasts);
  ASSERT_GE(airings.size(), 200u);
  ASSERT_LE(airings.size(), 900u);
  const std::set<std::string> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (const DxAiring& airing : airings) {
    EXPECT_TRUE(days.count(airing.day)) << airing.day;
    EXPECT_LE(airing.frequencies.size(), 40u);
    // An empty list would skip the loop below and check nothing, so it ends the test here.
    ASSERT_FALSE(airing.frequencies.empty()) << airing.program;
    std::istringstream list(airing.frequencies);
    double frequency = 0;
    // Reads the blank-separated frequencies one by one until the text ends. Each must belong to a
    // broadcast with the same station, start and exact frequency; a frequency taken from another
    // broadcast of the station at a different hour fails.
    while (list >> frequency) {
      const bool on_air =
          std::any_of(broadcasts.begin(), broadcasts.end(), [&](const Broadcast& b) {
            return b.station == airing.station && b.start == airing.start &&
                   b.frequency == frequency;
          });
      EXPECT_TRUE(on_air) << airing.program << " " << airing.start << " " << frequency;
    }
  }
}

TEST_F(SampleTest, CommandMakesTheDirectoryAndWritesTheDatabase) {
  // Neither new nor new/demo exists yet, so the command has to make both levels.
  ASSERT_EQ(RunCommand(SampleCommand, {"new/demo"}), kExitOk) << err_.str();
  const auto files = DirectoryBytes(Path("new/demo"));
  EXPECT_EQ(files.size(), 6u);
  EXPECT_EQ(files.count("UTC.MEM"), 0u);
  const std::string count = std::to_string(SampleBroadcasts().size());
  EXPECT_TRUE(out_.str().starts_with("swdb sample: " + count + " broadcasts and ")) << out_.str();
  EXPECT_EQ(err_.str(), "");
}

TEST_F(SampleTest, CommandRefusesADatabaseUnlessForced) {
  ASSERT_EQ(RunCommand(SampleCommand, {"demo"}), kExitOk) << err_.str();
  const auto first = DirectoryBytes(Path("demo"));
  // One data file or one index alone is enough for a refusal. Each round starts from a directory
  // that holds just that file and a UTC.MEM, both with contents no real database has.
  for (const char* name : {"SWSKED.DBF", "TIMEDX.NDX"}) {
    std::filesystem::remove_all(Path("demo"));
    std::filesystem::create_directory(Path("demo"));
    testing::WriteWholeFile(Path("demo/") + name, "old");
    testing::WriteWholeFile(Path("demo/UTC.MEM"), "old");
    const auto before = DirectoryBytes(Path("demo"));
    EXPECT_EQ(RunCommand(SampleCommand, {"demo"}), kExitFailure);
    EXPECT_EQ(err_.str(), std::string("swdb: demo already holds a database (") + name +
                              "): nothing was written; swdb sample --force demo replaces it\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_TRUE(DirectoryBytes(Path("demo")) == before) << name;
    ASSERT_EQ(RunCommand(SampleCommand, {"demo", "--force"}), kExitOk) << err_.str();
    // A forced run must give the same six files as the first one did and leave UTC.MEM with its
    // old bytes, so the expected directory is the first result plus that one file.
    auto expected = first;
    expected["UTC.MEM"] = "old";  // not the sample's
    EXPECT_TRUE(DirectoryBytes(Path("demo")) == expected) << name;
  }
  // UTC.MEM alone is no database.
  std::filesystem::remove_all(Path("demo"));
  std::filesystem::create_directory(Path("demo"));
  testing::WriteWholeFile(Path("demo/UTC.MEM"), "old");
  EXPECT_EQ(RunCommand(SampleCommand, {"demo"}), kExitOk) << err_.str();
}

TEST_F(SampleTest, CommandLeavesADatabaseInUseAlone) {
  Write(Prefix());
  const auto before = DirectoryBytes(directory_);
  console::OsFile held = -1;
  ASSERT_EQ(system_.OpenFile(Path("DXSHOWS.DBF"), held), 0);
  // The lock is held while the command runs and ends when the file is closed. --force gets past
  // the check for an existing database, but not past a file in use, and one locked file stops the
  // replacement of all six.
  ASSERT_EQ(system_.LockFile(held, console::FileLock::kExclusive), 0);
  EXPECT_EQ(RunCommand(SampleCommand, {".", "--force"}), kExitFailure);
  EXPECT_EQ(err_.str(),
            "swdb: .: DXSHOWS.DBF is being used by another program: nothing was replaced.\n");
  system_.CloseFile(held);
  EXPECT_TRUE(DirectoryBytes(directory_) == before);
}

// The sample written over an old database and killed at each rename, and
// at writes spread over the run: a fresh open finds the whole old database
// or the whole new one.
TEST_F(SampleTest, AKillPartWayLeavesTheOldOrTheNewDatabase) {
  std::filesystem::create_directory(Path("new"));
  Write(Path("new/"));
  // The result of an undisturbed run is the new state to compare with, which works because each
  // run writes the same bytes.
  const auto after = DirectoryBytes(Path("new"));
  const std::string db = Path("db");
  const auto reset = [&] {
    std::filesystem::remove_all(db);
    std::filesystem::create_directory(db);
    // Each old file holds its own name after "old ", so a directory with some files replaced, or
    // with contents under the wrong name, equals neither state.
    for (const auto& [name, bytes] : after) testing::WriteWholeFile(db + "/" + name, "old " + name);
  };
  reset();
  const auto before = DirectoryBytes(db);
  struct Kill {
    bool at_rename;
    int nth;
  };
  std::vector<Kill> kills;
  for (int nth = 1; nth <= 12; ++nth) kills.push_back({true, nth});
  // A run has to reach all these points: with fewer than 12 renames or 400 writes the child would
  // exit normally and the signal check below would fail. Code that changes the number of either
  // must keep this list in step.
  for (const int nth : {1, 2, 40, 200, 400}) kills.push_back({false, nth});
  for (const Kill& kill : kills) {
    reset();
    // The kill ends a whole process, so each one happens in a child of its own while the parent
    // stays to inspect the files.
    const pid_t child = fork();
    if (child == 0) {
      console::FaultSystem faults;
      // A DBF header carries the date of its last update, and the result is compared byte for byte
      // with files written through the fixture's system, so the child's date is fixed.
      faults.SetToday({2026, 12, 22});
      table::TableEngine tables(faults);
      expr::ExpressionEngine expressions(tables, faults);
      if (kill.at_rename) {
        faults.KillAtRename(kill.nth);
      } else {
        faults.KillAtWrite(kill.nth);
      }
      SampleCounts counts;
      // _exit leaves without running exit handlers or flushing stream buffers copied from the
      // parent, so the child cannot repeat the test program's own output or cleanup.
      _exit(WriteSampleDatabase(tables, expressions, db + "/", counts).ok() ? 0 : 1);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    const std::string where = (kill.at_rename ? "rename " : "write ") + std::to_string(kill.nth);
    EXPECT_TRUE(WIFSIGNALED(wait_status)) << where;
    {
      db::Database database(journal_, tables_, expressions_, db);
      // The outcome is not looked at, since the old files are short texts and not tables, so
      // opening them can fail. What counts is the state of the directory after the open.
      database.Open("SWSKED.DBF", {}, db::Access::kRead);
      database.Close();
    }
    const auto now = DirectoryBytes(db);
    // File names are part of the comparison, so a temporary or set-aside file still there after
    // the open fails it as well.
    EXPECT_TRUE(now == before || now == after) << where << ": " << now.size() << " files";
  }
}

TEST_F(SampleTest, CommandRefusesAWrongNumberOfArguments) {
  EXPECT_EQ(RunCommand(SampleCommand, {}), kExitUsage);
  EXPECT_EQ(RunCommand(SampleCommand, {"a", "b"}), kExitUsage);
  EXPECT_TRUE(err_.str().starts_with("swdb: usage: swdb sample DIR [--force]")) << err_.str();
  // A refused command line must not have made a directory from the names it was given.
  EXPECT_TRUE(DirectoryBytes(directory_).empty());
}

TEST_F(SampleTest, CommandReportsADirectoryThatCannotBeMade) {
  // A plain file stands where the parent directory would have to be, so nothing can be made below
  // it.
  testing::WriteWholeFile(Path("file"), "x");
  EXPECT_EQ(RunCommand(SampleCommand, {"file/demo"}), kExitFailure);
  EXPECT_TRUE(err_.str().starts_with("swdb: file/demo: ")) << err_.str();
}

// The built swdb knows the database commands, and what they write passes
// its own index check.
TEST_F(SampleTest, SwdbWritesAndImportsADatabaseThatChecksOut) {
  using tools::testing::RunSwdb;
  const tools::testing::SwdbRun sample = RunSwdb({"sample", "db"}, directory_);
  ASSERT_EQ(sample.exit_code, 0) << sample.err;
  for (const char* pair :
       {"SWSKED.DBF db/TIMESKED.NDX db/SWSKED.NDX", "DXSHOWS.DBF db/TIMEDX.NDX db/DXSHOWS.NDX"}) {
    // The prefix goes before the data file only, as the index names in the pair carry their own.
    // Splitting at blanks then gives check, the data file and its two indexes as separate
    // arguments.
    std::istringstream names(std::string("db/") + pair);
    std::vector<std::string> arguments = {"check"};
    for (std::string name; names >> name;) arguments.push_back(name);
    const tools::testing::SwdbRun check = RunSwdb(arguments, directory_);
    EXPECT_EQ(check.exit_code, 0) << pair << check.out << check.err;
  }
  testing::WriteWholeFile(Path("list.csv"),
                          "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;"
                          "Remarks:135;P:35;Start:60;Stop:60;\r\n"
                          "9410;0500-0600;;G;BBC;E;EAf;wof;1;;\r\n");
  const tools::testing::SwdbRun import = RunSwdb({"import-eibi", "list.csv", "db"}, directory_);
  EXPECT_EQ(import.exit_code, 0) << import.err;
  EXPECT_TRUE(import.out.starts_with("swdb import-eibi: 1 records written to db")) << import.out;
  EXPECT_EQ(import.err, "");
  const tools::testing::SwdbRun utc = RunSwdb({"utc", "-4"}, Path("db"));
  EXPECT_EQ(utc.exit_code, 0) << utc.err;
  EXPECT_EQ(ReadWholeFile(Path("db/UTC.MEM")), UtcMemImage(-4));
  // The import puts its single record in place of the sample's broadcasts and leaves the DX
  // airings as the sample wrote them.
  EXPECT_EQ(ReadTable("db/SWSKED.DBF").records.size(), 1u);
  EXPECT_EQ(ReadTable("db/DXSHOWS.DBF").records.size(), SampleDxShows(SampleBroadcasts()).size());
}

// ExpectedEntries lists keys without trailing blanks, so the padding of a key does not count in
// the comparison. Text of blanks alone becomes empty.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The entries an index of the sample must hold, in order: the keys of the
// records, computed here without the engines, in key order and, among
// equal keys, in record order.
std::vector<std::string> ExpectedEntries(const std::vector<std::string>& keys) {
  // Sorts record positions instead of the keys, so that each entry can still name its record. Keys
  // b, a, a give the entries 2 a, 3 a, 1 b, with a tab between number and key; the stable sort
  // keeps record 2 before record 3.
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> entries;
  for (const size_t i : order) entries.push_back(std::to_string(i + 1) + "\t" + TrimRight(keys[i]));
  return entries;
}

// Fills text with blanks to a field's width, as a DBF stores it, and cuts longer text. In a joined
// key this puts the part after the station at the same column whatever the station's length.
std::string Padded(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2) for a day of the sample.
std::string WeekPosition(const std::string& day) {
  // Positions count from 1 and fill two places: Tue is found at 6 and gives " 7", Wed at 9 gives
  // "10". The leading blank keeps the days in week order when compared as text.
  const size_t at = std::string("SUNMONTUEWEDTHUFRISAT").find(Upper(day)) + 1;
  return at < 10 ? " " + std::to_string(at) : std::to_string(at);
}

// An independent reader (DBD::XBase and its XBase::Index) finds every
// record and every index entry where they belong.
TEST_F(SampleTest, AnotherDbaseReaderAgrees) {
  using tools::testing::RunProgram;
  // Loads both Perl modules and does nothing else; a failure skips the test rather than failing it
  // on a machine without them.
  if (RunProgram("perl", {"-MXBase", "-MXBase::Index", "-e", "1"}, directory_).exit_code != 0) {
    GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  }
  Write(Prefix());
  const std::string oracle = SWB_SOURCE_DIR "/tools/oracle/xbase_oracle.pl";
  const auto lines = [&](const char* command, const char* name) {
    const tools::testing::SwdbRun run = RunProgram("perl", {oracle, command, name}, directory_);
    EXPECT_EQ(run.exit_code, 0) << name << run.err;
    std::vector<std::string> result;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  };
  const std::vector<Broadcast> broadcasts = SampleBroadcasts();
  const std::vector<DxAiring> airings = SampleDxShows(broadcasts);

  const std::vector<std::string> records = lines("read", "SWSKED.DBF");
  // Two lines come before the records, the first of them the count, so the line of broadcasts[r]
  // is records[r + 2].
  ASSERT_EQ(records.size(), broadcasts.size() + 2);
  EXPECT_EQ(records[0], "records: " + std::to_string(broadcasts.size()));
  // Every 97th record is looked at, which spreads the checks over the whole table; the index
  // comparisons below cover each entry.
  for (size_t r = 0; r < broadcasts.size(); r += 97) {
    const Broadcast& b = broadcasts[r];
    EXPECT_TRUE(records[r + 2].starts_with(std::to_string(r + 1) + "\t0\t" + b.start + "\t" +
                                           b.stop + "\t"))
        << records[r + 2];
    EXPECT_NE(records[r + 2].find("\t" + b.station + "\t"), std::string::npos) << records[r + 2];
  }

  std::vector<std::string> time_keys, station_keys, week_keys, dx_station_keys;
  for (const Broadcast& b : broadcasts) {
    char frequency[16];
    // Matches STR(FREQ,8,1) without using the expression engine: 9410 becomes "  9410.0".
    std::snprintf(frequency, sizeof frequency, "%8.1f", b.frequency);
    time_keys.push_back(b.start + frequency);
    station_keys.push_back(Upper(Padded(b.station, 24)) + b.start);
  }
  for (const DxAiring& a : airings) {
    week_keys.push_back(WeekPosition(a.day) + a.start);
    dx_station_keys.push_back(Upper(Padded(a.station, 24)) + WeekPosition(a.day) + a.start);
  }
  EXPECT_EQ(lines("keys", "TIMESKED.NDX"), ExpectedEntries(time_keys));
  EXPECT_EQ(lines("keys", "SWSKED.NDX"), ExpectedEntries(station_keys));
  EXPECT_EQ(lines("keys", "TIMEDX.NDX"), ExpectedEntries(week_keys));
  EXPECT_EQ(lines("keys", "DXSHOWS.NDX"), ExpectedEntries(dx_station_keys));
}

TEST_F(SampleTest, AFailedWriteIsReported) {
  // The injected error must come back as the outcome's status, and no file may stay open on the
  // way out.
  system_.FailWrite(3, table::kWriteFault);
  SampleCounts counts;
  EXPECT_EQ(WriteSampleDatabase(tables_, expressions_, Prefix(), counts).status,
            table::kWriteFault);
  EXPECT_EQ(system_.open_files(), 0);
}

TEST_F(SampleTest, AMissingDirectoryIsReported) {
  SampleCounts counts;
  // WriteSampleDatabase does not make a missing directory, unlike SampleCommand, so its caller has
  // to make it first.
  EXPECT_EQ(WriteSampleDatabase(tables_, expressions_, Path("nowhere/"), counts).status,
            table::kPathNotFound);
}

}  // namespace
}  // namespace tools
