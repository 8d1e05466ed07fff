/*
 * Tests the import from single characters and rows up to the whole command. One small list,
 * kFixture, serves most of the database tests, and the expected counts and line numbers are tied
 * to its rows. The failure tests take the bytes of the directory before an import and compare them
 * afterwards, so a changed file and a leftover temporary file both show. Faults are injected
 * through the test system by the number of the write or rename that shall fail, and the kill test
 * runs the import in a child process. Two tests at the end need the published list and are skipped
 * without it.
 */
#include "tools/import_eibi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "db/database.h"
#include "tools/database_test_util.h"

namespace tools {
namespace {

using testing::DatabaseTest;
using testing::DirectoryBytes;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

TEST(Latin1ToCp437Test, CharactersCp437HasBecomeTheirByteOthersAPlainLetterOrQuestionMark) {
  // Literals are split after escapes such as \xF1 because a hex escape takes in the hex digits
  // that follow it, and the next letter may be an "a" or "b".
  static const struct {
    const char* latin1;
    const char* cp437;
  } kCases[] = {
      {"Radio Espa\xF1"
       "a",
       "Radio Espa\xA4"
       "a"},                                             // ñ
      {"\xE1\xE9\xED\xF3\xFA", "\xA0\x82\xA1\xA2\xA3"},  // á é í ó ú
      {"\xFC\xD6\xE4\xC7", "\x81\x99\x84\x80"},          // ü Ö ä Ç
      {"\xA3\xBF\xB0", "\x9C\xA8\xF8"},                  // £ ¿ °
      {"S\xE3o Tom\xE9", "Sao Tom\x82"},                 // ã has no CP437 byte
      {"\xC3\xD5\xF8\xDD\xFD", "AOoYy"},                 // Ã Õ ø Ý ý
      {"\xFE\xDE\xA7\xA9\xAE", "?????"},                 // þ Þ § © ®
      {"a\x85"
       "b\x1F"
       "c\x7F",
       "a?b?c?"},  // C1 and C0 controls, DEL
      {"a\tb", "a b"},
      {"plain ASCII ;-[]", "plain ASCII ;-[]"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Latin1ToCp437(c.latin1), c.cp437) << c.latin1;
  }
}

// The brackets of the stop date "[0222]" are kept: dates are copied as text and not checked.
TEST(ParseEibiRowTest, ReadsTheFieldsOfARow) {
  Broadcast row;
  std::string problem;
  ASSERT_TRUE(ParseEibiRow("9410;0500-0600;Mo-Fr;G;BBC World Service;E;EAf;wof;1;0111;[0222]", row,
                           problem))
      << problem;
  EXPECT_EQ(row.frequency, 9410);
  EXPECT_EQ(row.start, "0500");
  EXPECT_EQ(row.stop, "0600");
  EXPECT_EQ(row.days, "Mo-Fr");
  EXPECT_EQ(row.country, "G");
  EXPECT_EQ(row.station, "BBC World Service");
  EXPECT_EQ(row.language, "E");
  EXPECT_EQ(row.target, "EAf");
  EXPECT_EQ(row.site, "wof");
  EXPECT_EQ(row.remarks, "from 0111 to [0222]");
}

// Covers neither date, each one alone, and both with blanks around them, which are trimmed before
// the words are joined.
TEST(ParseEibiRowTest, Remarks) {
  static const struct {
    const char* line;
    const char* remarks;
  } kCases[] = {
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;;", ""},
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;2703;", "from 2703"},
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;;3011[1021]", "to 3011[1021]"},
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1; 0105 ; 3110 ;", "from 0105 to 3110"},
  };
  for (const auto& c : kCases) {
    Broadcast row;
    std::string problem;
    ASSERT_TRUE(ParseEibiRow(c.line, row, problem)) << c.line << ": " << problem;
    EXPECT_EQ(row.remarks, c.remarks) << c.line;
  }
}

// Pairs values on both sides of a limit: 99999.9 and 100000 kHz, 2400 and 2410, an empty twelfth
// field and one that holds "x". The time 2359-0001 is readable, since a stop before the start is
// no error.
TEST(ParseEibiRowTest, RowsThatCannotBeRead) {
  static const struct {
    const char* line;
    bool readable;
    double frequency;
  } kCases[] = {
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;;", true, 16.4},
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;;;", true, 16.4},  // closing ";"
      {" 6070 ;2359-0001;;CAN;CFRX;E;ENA;t;1;;", true, 6070},
      {"99999.9;0000-2400;;NOR;JXN;;NEu;no;1;;", true, 99999.9},
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;", false, 0},     // 10 fields
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;;;x", false, 0},  // 12 fields
      {"16.4;0000-2400;;NOR;JXN;;NEu;no;1;;;;", false, 0},  // 13 fields
      {"16.4;2500-0100;;NOR;JXN;;NEu;no;1;;", false, 0},    // hour 25
      {"16.4;0500-0560;;NOR;JXN;;NEu;no;1;;", false, 0},    // minute 60
      {"16.4;2400-0100;;NOR;JXN;;NEu;no;1;;", true, 16.4},  // 2400 as start
      {"16.4;2410-0100;;NOR;JXN;;NEu;no;1;;", false, 0},    // past 2400
      {"16.4;05:00-0600;;NOR;JXN;;NEu;no;1;;", false, 0},
      {"16.4;0500;;NOR;JXN;;NEu;no;1;;", false, 0},
      {"16.4;;;NOR;JXN;;NEu;no;1;;", false, 0},
      {"abc;0000-2400;;NOR;JXN;;NEu;no;1;;", false, 0},
      {";0000-2400;;NOR;JXN;;NEu;no;1;;", false, 0},
      {"1.2.3;0000-2400;;NOR;JXN;;NEu;no;1;;", false, 0},
      {"0;0000-2400;;NOR;JXN;;NEu;no;1;;", false, 0},
      {"-16;0000-2400;;NOR;JXN;;NEu;no;1;;", false, 0},
      {"100000;0000-2400;;NOR;JXN;;NEu;no;1;;", false, 0},  // wider than FREQ
      {"", false, 0},
  };
  for (const auto& c : kCases) {
    Broadcast row;
    // Fresh for each case, so a reason left by an earlier row cannot satisfy the check that a
    // refused row sets one.
    std::string problem;
    EXPECT_EQ(ParseEibiRow(c.line, row, problem), c.readable) << c.line << ": " << problem;
    if (c.readable) {
      EXPECT_EQ(row.frequency, c.frequency) << c.line;
    } else {
      EXPECT_NE(problem, "") << c.line;
    }
  }
}

// A small list with the awkward rows of real ones. Line numbers count from
// 1 at the header.
const std::string kHeader =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
    "Start:60;Stop:60;\r\n";
// Built from kHeader, which must stay above it: constants of one file are initialized in the order
// they stand. The numbers at the row ends are those the skip reports use, so a row put in between
// shifts the expected messages.
const std::string kFixture =
    kHeader +
    "9410;0500-0600;Mo-Fr;G;BBC World Service;E;EAf;wof;1;;\r\n"  // 2
    "6090;2300-2400;;ARG;Radio Nacional Espa\xF1"
    "a;S;SAm;gp;1;0111;[0222];\r\n"                                                  // 3
    "7325;1200-1300;;STP;S\xE3o Tom\xE9 \xFE \xA7;P;WAf;st;1;;\r\n"                  // 4
    "5000;0000-2400;;USA;A Station Name Far Too Long For The Field;;NAm;ft;1;;\r\n"  // 5
    "9500;0100-0200;;G;Ten Fields;E;Eu;1;;\r\n"                                      // 6: skipped
    "9500;2500-2600;;G;Bad Hour;E;Eu;x;1;;\r\n"                                      // 7: skipped
    "9500;0500-0560;;G;Bad Minute;E;Eu;x;1;;\r\n"                                    // 8: skipped
    "\r\n"                                                                           // 9: blank
    "abc;0500-0600;;G;Bad Frequency;E;Eu;x;1;;\r\n"                                  // 10: skipped
    "16.4;0000-2400;;NOR;JXN Marine Norway;;NEu;no;1;;\n"                            // 11: LF only
    "9410;0500-0600;Mo,We,Fr;G;BBC World Service;E;EAf;wof;1;;\r\n"                  // 12: days cut
    "9600;0100;;G;No Stop;E;Eu;x;1;;\r\n"                                            // 13: skipped
    "9700;0100-0200;;G;Twelve;E;Eu;x;1;;;extra\r\n"                                  // 14: skipped
    "11735;0300-0330;Sa;TZA;Radio Tanzania Zanzibar;Sw;EAf;dar;1;;";  // 15: no line end

// Rows 2, 3, 4, 5, 11, 12 and 15. With the header, six refused rows and one blank line they make
// up the 15 lines.
constexpr size_t kFixtureRecords = 7;

class ImportEibiTest : public DatabaseTest {
 protected:
  // Passes no codes, so LANGUAGE, TARGET and SITE keep what the list says. The default progress is
  // an empty function, which ImportEibi tests for before it calls.
  bool Import(std::string_view text, ImportReport& report, const ImportProgress& progress = {}) {
    return ImportEibi(tables_, expressions_, system_, text, Prefix(), nullptr, progress, report);
  }

  // An earlier database: junk bytes that only a replacement changes.
  void WriteOldDatabase() {
    // The first three names are the files an import replaces; the other four must come through
    // unchanged.
    for (const char* name : {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX", "DXSHOWS.DBF",
                             "TIMEDX.NDX", "DXSHOWS.NDX", "UTC.MEM"}) {
      WriteWholeFile(Path(name), std::string("old ") + name);
    }
  }
};

TEST_F(ImportEibiTest, ImportsTheReadableRowsAndReportsTheOthers) {
  ImportReport report;
  ASSERT_TRUE(Import(kFixture, report)) << report.failure;
  EXPECT_EQ(report.records, kFixtureRecords);
  EXPECT_EQ(report.skipped, 6);
  // An assertion that ends the test, because the loop below indexes this many entries.
  ASSERT_EQ(report.skipped_lines.size(), kReportedSkips);
  const char* first_lines[] = {"line 6:", "line 7:", "line 8:", "line 10:", "line 13:"};
  for (size_t i = 0; i < kReportedSkips; ++i) {
    EXPECT_TRUE(report.skipped_lines[i].starts_with(first_lines[i])) << report.skipped_lines[i];
  }
  EXPECT_EQ(report.cut_values, 2);  // the long station name and the long days

  const Table table = ReadTable("SWSKED.DBF");
  ASSERT_EQ(table.records.size(), kFixtureRecords);
  // Fills with blanks up to the field's width; resize would also cut a longer text, so the
  // expected values must fit.
  const auto pad = [](std::string text, size_t length) {
    text.resize(length, ' ');
    return text;
  };
  // The leading blank is the mark of a record that is not deleted. START, STOP and FREQ follow in
  // 4, 4 and 8 characters, then the text fields in the order of the layout, which is not that of
  // the list.
  EXPECT_EQ(table.records[0],
            " 0500"
            "0600"
            "  9410.0" +
                pad("BBC World Service", 24) + pad("E", 10) + pad("EAf", 10) + pad("Mo-Fr", 7) +
                pad("wof", 12) + pad("G", 3) + pad("", 30));
  EXPECT_EQ(table.Value(1, "STATION"), pad("Radio Nacional Espa\xA4"
                                           "a",
                                           24));
  // 2400 is stored as written and not turned into 0000.
  EXPECT_EQ(table.Value(1, "STOP"), "2400");
  EXPECT_EQ(table.Value(1, "REMARKS"), pad("from 0111 to [0222]", 30));
  // The "ã" becomes a plain "a", "é" has its own CP437 byte, and "þ" and "§" end as question
  // marks.
  EXPECT_EQ(table.Value(2, "STATION"), pad("Sao Tom\x82 ? ?", 24));
  // Cut after 24 characters, the width of STATION.
  EXPECT_EQ(table.Value(3, "STATION"), "A Station Name Far Too L");
  EXPECT_EQ(table.Value(4, "FREQ"), "    16.4");
  // "Mo,We,Fr" has 8 characters and DAYS holds 7; this is the second of the two cut values.
  EXPECT_EQ(table.Value(5, "DAYS"), "Mo,We,F");
  // The last row of the list, which has no line end, is read as well.
  EXPECT_EQ(table.Value(6, "STATION"), pad("Radio Tanzania Zanzibar", 24));
}

TEST_F(ImportEibiTest, IndexesHoldEveryRecordInOrder) {
  ImportReport report;
  ASSERT_TRUE(Import(kFixture, report)) << report.failure;
  // STR(FREQ,8,1) gives the frequency a fixed width, so that comparing text also orders numbers: "
  // 9410.0" comes before " 11735.0", while "9410" would come after "11735".
  EXPECT_EQ(CheckPair("SWSKED.DBF", "TIMESKED.NDX"), "START+STR(FREQ,8,1)");
  EXPECT_EQ(CheckPair("SWSKED.DBF", "SWSKED.NDX"), "UPPER(STATION)+START");
}

TEST_F(ImportEibiTest, ReplacesTheScheduleAndLeavesTheOtherFilesAlone) {
  WriteOldDatabase();
  const auto before = DirectoryBytes(directory_);
  ImportReport report;
  ASSERT_TRUE(Import(kFixture, report)) << report.failure;
  const auto after = DirectoryBytes(directory_);
  // Comparing the whole set of names also shows that no temporary or set-aside file stays behind.
  std::set<std::string> names;
  for (const auto& [name, bytes] : after) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"DXSHOWS.DBF", "DXSHOWS.NDX", "SWSKED.DBF", "SWSKED.NDX",
                                          "TIMEDX.NDX", "TIMESKED.NDX", "UTC.MEM"}));
  for (const char* name : {"DXSHOWS.DBF", "TIMEDX.NDX", "DXSHOWS.NDX", "UTC.MEM"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  // The old content was junk, so different bytes show that each of the three was replaced.
  for (const char* name : {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"}) {
    EXPECT_NE(after.at(name), before.at(name)) << name;
  }
  EXPECT_EQ(ReadTable("SWSKED.DBF").records.size(), kFixtureRecords);
}

TEST_F(ImportEibiTest, AFailedImportLeavesTheOldDatabaseAndNoTemporaryFiles) {
  // The cases fail at different depths. The first two texts are refused at the header, before a
  // file is made; the third fails only after the temporary files exist, and the last two while the
  // new files are being written.
  static const struct {
    const char* what;
    std::string text;
    int failing_write;  // 0: none
  } kCases[] = {
      {"not a list", "Frequency;Time\r\n9410;0500-0600\r\n", 0},
      {"empty file", "", 0},
      {"no readable row", kHeader + "x;y;z\r\n9410;0500-0600\r\n", 0},
      {"a write fails", kFixture, 1},
      {"a later write fails", kFixture, 4},
  };
  for (const auto& c : kCases) {
    // Written anew for each case, so that a case does not start from what the one before it left.
    WriteOldDatabase();
    const auto before = DirectoryBytes(directory_);
    // The number counts writes, and 4 lets three succeed first, so that partly written files have
    // to be cleared away.
    if (c.failing_write != 0) system_.FailWrite(c.failing_write, table::kWriteFault);
    ImportReport report;
    EXPECT_FALSE(Import(c.text, report)) << c.what;
    EXPECT_NE(report.failure, "") << c.what;
    EXPECT_TRUE(DirectoryBytes(directory_) == before) << c.what;
    // A handle left open on an early return would show here.
    EXPECT_EQ(system_.open_files(), 0) << c.what;
  }
}

// Whichever rename fails, the directory holds the old database again, or
// none when there was none.
TEST_F(ImportEibiTest, AFailedRenameLeavesTheOldDatabase) {
  for (const bool old_database : {true, false}) {
    // With an old database: three renames set it aside, three put the new
    // files in place; without one only the last three happen.
    for (int nth = 1; nth <= (old_database ? 6 : 3); ++nth) {
      // Starts each round from an empty directory, so the number of renames depends on
      // old_database alone.
      std::filesystem::remove_all(directory_);
      std::filesystem::create_directory(directory_);
      if (old_database) WriteOldDatabase();
      // A file the import has no business with, present in both rounds, so the comparison covers
      // more than the schedule files.
      WriteWholeFile(Path("DXSHOWS.DBF"), "other");
      const auto before = DirectoryBytes(directory_);
      system_.FailRename(nth, table::kAccessDenied);
      ImportReport report;
      EXPECT_FALSE(Import(kFixture, report)) << nth;
      // ImportEibi uses this beginning only for a failed switch, so the import got past the
      // writing and failed where the test meant it to.
      EXPECT_TRUE(report.failure.starts_with("cannot rename ")) << report.failure;
      EXPECT_TRUE(DirectoryBytes(directory_) == before) << old_database << " " << nth;
    }
  }
}

// An import killed at each of its writes and renames in turn (in a child
// process), then a fresh open of the database: the directory holds the
// whole old database or the whole new one, and nothing else.
TEST_F(ImportEibiTest, AKillAtAnyWriteOrRenameLeavesTheOldOrTheNewDatabase) {
  // The import under test works in this subdirectory, apart from the "new" directory of the
  // reference run.
  const std::string db = Path("db");
  std::filesystem::create_directory(Path("new"));
  ImportReport report;
  ASSERT_TRUE(
      ImportEibi(tables_, expressions_, system_, kFixture, Path("new/"), nullptr, {}, report));
  // The files of an undisturbed import are the expected new state, byte for byte.
  std::map<std::string, std::string> after = DirectoryBytes(Path("new"));
  // Puts the old state back before each child starts. DXSHOWS.DBF is there as a file that an
  // import must leave alone.
  const auto reset = [&] {
    std::filesystem::remove_all(db);
    std::filesystem::create_directory(db);
    for (const char* name : {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX", "DXSHOWS.DBF"}) {
      WriteWholeFile(db + "/" + name, std::string("old ") + name);
    }
  };
  reset();
  const auto before = DirectoryBytes(db);
  // The reference directory never held this file, so its old bytes are added; otherwise no
  // finished import could equal the expected state.
  after["DXSHOWS.DBF"] = before.at("DXSHOWS.DBF");
  for (const bool at_rename : {false, true}) {
    int kills = 0;
    // Has no upper limit: nth grows until a child gets through without being killed, which means
    // that there is no nth write or rename.
    for (int nth = 1;; ++nth) {
      reset();
      const pid_t child = fork();
      // The child builds a system and engines of its own, so the fault counter starts at zero in
      // each round and the parent's objects stay out of it.
      if (child == 0) {
        console::FaultSystem faults;
        // A DBF header holds the date of the last update, so the child's date is fixed to make its
        // files comparable with those of the reference run.
        faults.SetToday({2026, 12, 22});
        db::JournalSystem journal(faults);
        table::TableEngine tables(journal);
        expr::ExpressionEngine expressions(tables, journal);
        if (at_rename) {
          faults.KillAtRename(nth);
        } else {
          faults.KillAtWrite(nth);
        }
        ImportReport child_report;
        // Leaves without running exit handlers or flushing the output buffers copied from the
        // parent; the exit status is all that the child passes back.
        _exit(
            ImportEibi(tables, expressions, journal, kFixture, db + "/", nullptr, {}, child_report)
                ? 0
                : 1);
      }
      int wait_status = 0;
      waitpid(child, &wait_status, 0);
      // A child that was not ended by a signal must have imported the list, so an ordinary failure
      // cannot pass as the end of the series.
      const bool killed = WIFSIGNALED(wait_status);
      if (!killed) {
        ASSERT_EQ(WEXITSTATUS(wait_status), 0) << nth;
      }
      {
        // Opening the database is what puts an interrupted switch in order. The result of Open is
        // not tested, since the old files hold junk and are no readable table; the block ends the
        // database's life before the directory is read.
        db::Database database(journal_, tables_, expressions_, db);
        database.Open("SWSKED.DBF", {}, db::Access::kRead);
        database.Close();
      }
      const auto now = DirectoryBytes(db);
      // Both maps hold names and bytes, so a mixture of old and new files equals neither, and a
      // leftover file fails too.
      EXPECT_TRUE(now == before || now == after)
          << (at_rename ? "rename " : "write ") << nth << ": " << now.size() << " files";
      // Placed after the comparison, so the run that was not killed is checked as well.
      if (!killed) break;
      ++kills;
    }
    // Guards against a loop that killed nothing and so proved nothing. Six renames are the three
    // that set old files aside and the three that put new ones in place.
    EXPECT_GE(kills, at_rename ? 6 : 3);
  }
}

TEST_F(ImportEibiTest, ADatabaseInUseIsNotReplaced) {
  WriteOldDatabase();
  const auto before = DirectoryBytes(directory_);
  console::OsFile held = -1;
  // Holds the last of the three files, so a check of the data file alone would not notice that the
  // database is in use.
  ASSERT_EQ(system_.OpenFile(Path("SWSKED.NDX"), held), 0);
  ASSERT_EQ(system_.LockFile(held, console::FileLock::kExclusive), 0);
  ImportReport report;
  EXPECT_FALSE(Import(kFixture, report));
  // The message of the lock's outcome reaches the report unchanged; without one the text would
  // begin with "cannot lock".
  EXPECT_EQ(report.failure, "SWSKED.NDX is being used by another program: nothing was replaced.");
  system_.CloseFile(held);
  // The comparison also shows that the refused import made no temporary file.
  EXPECT_TRUE(DirectoryBytes(directory_) == before);
}

// Links planted at the final names and at the first temporary names the
// import draws lead outside the directory: nothing there changes or is
// made, and the new files are plain files.
TEST_F(ImportEibiTest, PlantedLinksAreNeverFollowed) {
  const std::string outside = Path("outside");
  const std::string db = Path("db");
  std::filesystem::create_directory(outside);
  std::filesystem::create_directory(db);
  WriteWholeFile(outside + "/victim", "victim");
  // Fixes the numbers that go into temporary names. Each file meets a planted link at its first
  // number, 1, 3 or 5, and has the next one, 2, 4 or 6, left for a second try.
  system_.SetUniqueNumbers({1, 2, 3, 4, 5, 6});
  const char* names[] = {"SWSKED.DBF", "TIMESKED.NDX", "SWSKED.NDX"};
  for (size_t i = 0; i < 3; ++i) {
    char temporary[64];
    // Must match the form of the temporary names the switch draws; for i = 1 this is
    // "TIMESKED.NDX.$0000000000000003".
    std::snprintf(temporary, sizeof temporary, "%s.$%016zX", names[i], 2 * i + 1);
    // The target does not exist, so an import that followed the link would create it, and the
    // count of files outside would show it.
    std::filesystem::create_symlink(outside + "/made" + std::to_string(i), db + "/" + temporary);
  }
  // This link has a real target, whose bytes would change if the switch wrote through it.
  std::filesystem::create_symlink(outside + "/victim", db + "/SWSKED.DBF");
  std::filesystem::create_symlink(outside + "/made", db + "/TIMESKED.NDX");
  ImportReport report;
  ASSERT_TRUE(ImportEibi(tables_, expressions_, system_, kFixture, db + "/", nullptr, {}, report))
      << report.failure;
  EXPECT_EQ(ReadWholeFile(outside + "/victim"), "victim");
  // Only the victim may be there; a "made" file would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
  for (const char* name : names) {
    EXPECT_FALSE(std::filesystem::is_symlink(db + "/" + name)) << name;
  }
  EXPECT_EQ(ReadTable("db/SWSKED.DBF").records.size(), kFixtureRecords);
}

TEST_F(ImportEibiTest, ProgressRunsToTheEnd) {
  std::string text = kFixture;
  // Each row begins with the line end because the fixture's last row has none. The text comes to
  // 1215 lines.
  for (int i = 0; i < 1200; ++i) text += "\r\n9410;0500-0600;;G;BBC;E;EAf;wof;1;;";
  struct Call {
    double records;
    size_t done;
    size_t total;
  };
  std::vector<Call> calls;
  ImportReport report;
  ASSERT_TRUE(Import(text, report, [&](double records, size_t done, size_t total) {
    calls.push_back({records, done, total});
  })) << report.failure;
  ASSERT_GE(calls.size(), 2u);
  for (size_t i = 1; i < calls.size(); ++i) {
    // Strictly more each time, so a second call for the same line would fail.
    EXPECT_GT(calls[i].done, calls[i - 1].done);
    EXPECT_GT(calls[i].records, calls[i - 1].records);
  }
  EXPECT_EQ(calls.back().done, calls.back().total);
  EXPECT_EQ(calls.back().records, kFixtureRecords + 1200);
  EXPECT_EQ(report.records, kFixtureRecords + 1200);
}

TEST_F(ImportEibiTest, CommandReportsSkippedRowsAndSummarizes) {
  WriteWholeFile(Path("list.csv"), kFixture);
  // Fixes show_progress, so the expected stderr does not depend on whether the tests run in a
  // terminal.
  const auto without_progress = [](SwdbContext& context, const std::vector<std::string>& a) {
    return ImportEibiCommand(context, a, false);
  };
  ASSERT_EQ(RunCommand(without_progress, {"list.csv", "db"}), kExitOk) << err_.str();
  // The line is compared at its beginning and its end only, because the seconds between them vary
  // from run to run.
  EXPECT_TRUE(out_.str().starts_with(
      "swdb import-eibi: 7 records written to db, 6 rows skipped, 2 values cut, "))
      << out_.str();
  EXPECT_TRUE(out_.str().ends_with(" s\n")) << out_.str();
  // Compares the whole of stderr, which also shows that no progress was written.
  EXPECT_EQ(err_.str(),
            "swdb: list.csv: skipped line 6: 10 fields, 11 expected\n"
            "swdb: list.csv: skipped line 7: time \"2500-2600\" is not HHMM-HHMM\n"
            "swdb: list.csv: skipped line 8: time \"0500-0560\" is not HHMM-HHMM\n"
            "swdb: list.csv: skipped line 10: frequency \"abc\" is not a number of kHz\n"
            "swdb: list.csv: skipped line 13: time \"0100\" is not HHMM-HHMM\n"
            "swdb: list.csv: skipped 1 more lines\n");
  EXPECT_EQ(ReadTable("db/SWSKED.DBF").records.size(), kFixtureRecords);
}

TEST_F(ImportEibiTest, CommandShowsProgressOnlyWhenAsked) {
  WriteWholeFile(Path("list.csv"), kFixture);
  const auto with_progress = [](SwdbContext& context, const std::vector<std::string>& a) {
    return ImportEibiCommand(context, a, true);
  };
  ASSERT_EQ(RunCommand(with_progress, {"list.csv", "db"}), kExitOk) << err_.str();
  // The list has fewer than 500 lines, so this comes from the one call after the loop.
  EXPECT_NE(err_.str().find("\rswdb import-eibi: 7 records (100%)"), std::string::npos)
      << err_.str();
  // The carriage returns belong to stderr; the summary on stdout must stay plain text when it is
  // redirected.
  EXPECT_EQ(out_.str().find('\r'), std::string::npos);
}

TEST_F(ImportEibiTest, CommandFailures) {
  WriteWholeFile(Path("notalist.csv"), "a;b;c\r\n");
  // A FIFO would block the read; it is no list file, nor is a directory.
  ASSERT_EQ(mkfifo(Path("fifo.csv").c_str(), 0644), 0);
  std::filesystem::create_directory(Path("dir.csv"));
  // The first case needs no list.csv on disk, since the arguments are counted before a file is
  // read. The last one gets as far as the import and is then blamed on the list, not on the
  // directory.
  static const struct {
    std::vector<std::string> arguments;
    int exit_status;
    const char* message;
  } kCases[] = {
      {{"list.csv"},
       kExitUsage,
       "swdb: usage: swdb import-eibi FILE.CSV DIR [--codes FILE | --raw-codes]\n"},
      {{"missing.csv", "db"}, kExitFailure, "swdb: missing.csv: File not found (2)\n"},
      {{"fifo.csv", "db"}, kExitFailure, "swdb: fifo.csv: Access denied (5)\n"},
      {{"dir.csv", "db"}, kExitFailure, "swdb: dir.csv: Access denied (5)\n"},
      {{"notalist.csv", "db"},
       kExitFailure,
       "swdb: notalist.csv: not a schedule list (its first line does not begin with \"kHz:\")\n"},
  };
  for (const auto& c : kCases) {
    const auto quiet = [](SwdbContext& context, const std::vector<std::string>& a) {
      return ImportEibiCommand(context, a, false);
    };
    EXPECT_EQ(RunCommand(quiet, c.arguments), c.exit_status) << c.message;
    EXPECT_EQ(err_.str(), c.message);
    EXPECT_EQ(out_.str(), "");
  }
  // The cases name "db" as their target, and none of them may leave a table there.
  EXPECT_FALSE(std::filesystem::exists(Path("db/SWSKED.DBF")));
}

TEST_F(ImportEibiTest, CodesBecomeNamesFromTheBuiltInList) {
  const EibiCodes codes = EibiCodesOf(BuiltInEibiCodeTable());
  ImportReport report;
  ASSERT_TRUE(ImportEibi(tables_, expressions_, system_, kFixture, Prefix(), &codes, {}, report))
      << report.failure;
  // The same count as without codes, so the names added no cut of their own.
  EXPECT_EQ(report.cut_values, 2);  // no name is longer than its field
  const Table table = ReadTable("SWSKED.DBF");
  ASSERT_EQ(table.records.size(), kFixtureRecords);
  // A code without an entry is kept as it is, blanks added: "Sw" stays and "EAf" becomes "E
  // Africa". "Portuguese" fills the 10 characters of LANGUAGE exactly, and COUNTRY keeps its code
  // throughout.
  static const struct {
    size_t record;
    const char* language;
    const char* target;
    const char* site;
    const char* country;
  } kCases[] = {
      {0, "English   ", "E Africa  ", "wof         ", "G  "},  // no site wof in G
      {1, "Spanish   ", "S America ", "gp          ", "ARG"},
      {2, "Portuguese", "W Africa  ", "st          ", "STP"},
      {3, "          ", "N America ", "ft          ", "USA"},
      {4, "          ", "N Europe  ", "no          ", "NOR"},
      {6, "Sw        ", "E Africa  ", "dar         ", "TZA"},  // no language Sw
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(table.Value(c.record, "LANGUAGE"), c.language) << c.record;
    EXPECT_EQ(table.Value(c.record, "TARGET"), c.target) << c.record;
    EXPECT_EQ(table.Value(c.record, "SITE"), c.site) << c.record;
    EXPECT_EQ(table.Value(c.record, "COUNTRY"), c.country) << c.record;
  }
  EXPECT_EQ(CheckPair("SWSKED.DBF", "SWSKED.NDX"), "UPPER(STATION)+START");
}

// A name longer than its field is cut and counted as any other text.
TEST_F(ImportEibiTest, NamesAreCutToTheirFieldAndCounted) {
  const EibiCodes codes = EibiCodesOf(BuiltInEibiCodeTable());
  ImportReport report;
  // Both rows have the site code "b", which stands for one place under RUS and another under IND,
  // so the lookup has to go by the country too.
  ASSERT_TRUE(ImportEibi(tables_, expressions_, system_,
                         kHeader + "6000;0000-0100;;RUS;R;-TS;RUS;b;1;;\r\n"
                                   "6010;0000-0100;;IND;R;E;SEA;b;1;;\r\n",
                         Prefix(), &codes, {}, report))
      << report.failure;
  const Table table = ReadTable("SWSKED.DBF");
  ASSERT_EQ(table.records.size(), 2u);
  EXPECT_EQ(table.Value(0, "LANGUAGE"), "Time Signa");
  EXPECT_EQ(table.Value(0, "TARGET"), "Russian Fe");
  EXPECT_EQ(table.Value(0, "SITE"), "Blagoveshche");
  EXPECT_EQ(table.Value(1, "SITE"), "Bengaluru-Do");
  // Three cuts in the first row, language, target and site, and one in the second, its site.
  EXPECT_EQ(report.cut_values, 4);
}

TEST_F(ImportEibiTest, CommandNamesCodesFromTheListItIsGiven) {
  WriteWholeFile(Path("list.csv"), kFixture);
  // A newer edition of the read-me replaces the built-in list whole: EAf
  // is no target area of this one.
  WriteWholeFile(Path("codes.txt"),
                 "D) Codes used.\n"
                 "   I) Language codes.\n"
                 "   E     Inglese\n"
                 "   II) Country codes.\n"
                 "   III) Target-area codes.\n"
                 "   Eu  - Europe\n"
                 "   IV) Transmitter site codes.\n"
                 "   G:   wof-Woofferton 52N19-02W43\n");
  // A readable text without any code headings, for the failure cases further down.
  WriteWholeFile(Path("prose.txt"), "How to use the lists.\n");
  const auto quiet = [](SwdbContext& context, const std::vector<std::string>& a) {
    return ImportEibiCommand(context, a, false);
  };
  // The runs share one target, so each must replace the schedule of the one before. With codes.txt
  // the target stays "EAf", which shows that names missing there are not filled in from the
  // built-in list.
  static const struct {
    std::vector<std::string> arguments;
    const char* language;
    const char* target;
    const char* site;
  } kCases[] = {
      {{"list.csv", "db"}, "English   ", "E Africa  ", "wof         "},
      {{"list.csv", "db", "--raw-codes"}, "E         ", "EAf       ", "wof         "},
      {{"list.csv", "db", "--codes", "codes.txt"}, "Inglese   ", "EAf       ", "Woofferton  "},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(RunCommand(quiet, c.arguments), kExitOk) << err_.str();
    const Table table = ReadTable("db/SWSKED.DBF");
    ASSERT_EQ(table.records.size(), kFixtureRecords);
    EXPECT_EQ(table.Value(0, "LANGUAGE"), c.language) << c.arguments.back();
    EXPECT_EQ(table.Value(0, "TARGET"), c.target) << c.arguments.back();
    EXPECT_EQ(table.Value(0, "SITE"), c.site) << c.arguments.back();
  }

  // Taken after the last successful run; the failing commands below must leave this schedule in
  // place.
  const auto before = DirectoryBytes(Path("db"));
  // A bad code list and bad arguments both end the command before it enters the target directory,
  // so stderr holds the one message and stdout stays empty.
  static const struct {
    std::vector<std::string> arguments;
    int exit_status;
    const char* message;
  } kFailures[] = {
      {{"list.csv", "db", "--codes", "missing.txt"},
       kExitFailure,
       "swdb: missing.txt: File not found (2)\n"},
      {{"list.csv", "db", "--codes", "db"}, kExitFailure, "swdb: db: Access denied (5)\n"},
      {{"list.csv", "db", "--codes", "prose.txt"},
       kExitFailure,
       "swdb: prose.txt: holds no codes (no language, country, target-area or site codes "
       "under headings I) to IV) as in the publisher's read-me)\n"},
      {{"list.csv", "db", "--codes", "codes.txt", "--raw-codes"},
       kExitUsage,
       "swdb: usage: swdb import-eibi FILE.CSV DIR [--codes FILE | --raw-codes]\n"},
      {{"list.csv", "db", "--codes", "codes.txt", "--codes", "codes.txt"},
       kExitUsage,
       "swdb: usage: swdb import-eibi FILE.CSV DIR [--codes FILE | --raw-codes]\n"},
      {{"list.csv", "db", "--codes"},
       kExitUsage,
       "swdb: import-eibi: option --codes needs a value\n"},
  };
  for (const auto& c : kFailures) {
    EXPECT_EQ(RunCommand(quiet, c.arguments), c.exit_status) << c.message;
    EXPECT_EQ(err_.str(), c.message);
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_TRUE(DirectoryBytes(Path("db")) == before);
}

// How much of the published list the built-in code list names: nearly
// every language (the list is newer than the read-me, whose edition lacks
// some codes) and target.
TEST_F(ImportEibiTest, ThePublishedListGetsNames) {
  // The macro is a string literal, joined with the rest of the path when compiled.
  const std::string path = SWB_SOURCE_DIR "/../shared/data/eibi-sked-a22.csv";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no published list at " << path;
  const EibiCodes codes = EibiCodesOf(BuiltInEibiCodeTable());
  const std::string list = ReadWholeFile(path);
  size_t rows = 0, languages = 0, named_languages = 0, targets = 0, named_targets = 0;
  // Begins after the first line feed, which passes over the header that ParseEibiRow would refuse.
  for (size_t start = list.find('\n') + 1; start < list.size();) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Broadcast row;
    std::string problem;
    ASSERT_TRUE(ParseEibiRow(Latin1ToCp437(line), row, problem)) << line;
    // Keeps the row as read, so that a changed field shows which codes were named. A name that
    // equals its code counts as not named, which can only lower the share.
    Broadcast named = row;
    NameEibiCodes(codes, named);
    ++rows;
    // The comparison adds 1 or 0, so empty fields stay out of the total.
    languages += !row.language.empty();
    named_languages += named.language != row.language;
    targets += !row.target.empty();
    named_targets += named.target != row.target;
    EXPECT_EQ(named.country, row.country);
  }
  EXPECT_EQ(rows, 12957u);
  // Multiplied out to stay in whole numbers: at least 94 of 100 languages must get a name, and 98
  // of 100 targets below.
  EXPECT_GE(named_languages * 100, languages * 94) << named_languages << " of " << languages;
  EXPECT_GE(named_targets * 100, targets * 98) << named_targets << " of " << targets;
}

TEST_F(ImportEibiTest, ThePublishedListImportsWhole) {
  const std::string path = SWB_SOURCE_DIR "/../shared/data/eibi-sked-a22.csv";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no published list at " << path;
  ImportReport report;
  ASSERT_TRUE(Import(ReadWholeFile(path), report)) << report.failure;
  EXPECT_EQ(report.records, 12957);
  EXPECT_EQ(report.skipped, 0);
  // Imported without codes, so this says that the values as published fit their fields.
  EXPECT_EQ(report.cut_values, 0);
  const Table table = ReadTable("SWSKED.DBF");
  ASSERT_EQ(table.records.size(), 12957u);
  EXPECT_EQ(table.Value(0, "FREQ"), "    16.4");
  EXPECT_EQ(table.Value(0, "STATION").substr(0, 18), "JXN Marine Norway ");
  // Every á and ñ of the list (ISO-8859-1 0xE1, 0xF1) is its CP437 byte
  // (0xA0, 0xA4) in the records, and nothing else became those bytes.
  std::string records;
  for (const std::string& record : table.records) records += record;
  const std::string list = ReadWholeFile(path);
  // Makes sure that the character occurs at all; otherwise the comparison below would pass with
  // zero on both sides.
  EXPECT_GT(std::count(list.begin(), list.end(), '\xE1'), 0);
  // Equal counts rule out both a lost character and another one that was turned into the same
  // byte.
  EXPECT_EQ(std::count(records.begin(), records.end(), '\xA0'),
            std::count(list.begin(), list.end(), '\xE1'));
  EXPECT_EQ(std::count(records.begin(), records.end(), '\xA4'),
            std::count(list.begin(), list.end(), '\xF1'));
  CheckPair("SWSKED.DBF", "TIMESKED.NDX");
  CheckPair("SWSKED.DBF", "SWSKED.NDX");
}

}  // namespace
}  // namespace tools
