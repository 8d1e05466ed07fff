#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "console/cp437.h"
#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 12, 0}, {"FREQ", 'N', 6, 0}};

// Record 2 is deleted; record 3 holds a comma, a quote and the CP437 byte
// 0x84 (a-umlaut); record 4 a field of blanks only.
const std::vector<std::string> kRecords = {
    Record(' ', kFields, {"RADIO ONE", "9410"}), Record('*', kFields, {"Voice", "6040"}),
    Record(' ', kFields, {"Say \"hi\", \x84", "11700"}), Record(' ', kFields, {"", "100"})};

class DumpCommandTest : public SwdbTest {
 protected:
  void SetUp() override {
    engine_.MakeDataFile(dir_ / "SKED.DBF", kFields, kRecords);
    engine_.MakeIndex(dir_ / "BYFREQ.NDX", "FREQ", 8,
                      {{"9410", 1}, {"6040", 2}, {"11700", 3}, {"100", 4}}, false, 3, "N");
  }
};

TEST_F(DumpCommandTest, ListsStoredBytesInRecordOrder) {
  const SwdbRun run = Swdb({"dump", "SKED.DBF"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "1\t \tRADIO ONE   \t  9410\n"
            "2\t*\tVoice       \t  6040\n"
            "3\t \tSay \"hi\", \xC3\xA4 \t 11700\n"
            "4\t \t            \t   100\n");
}

// Every CP437 byte, in a record whose fields hold 0x00-0x7F and 0x80-0xFF:
// the lines are those of converting each field's bytes to UTF-8 whole,
// plain ASCII passed over as it is.
TEST_F(DumpCommandTest, EveryByteComesOutAsItsUtf8Glyph) {
  std::string low, high;
  for (int b = 0; b < 128; ++b) {
    low += static_cast<char>(b);
    high += static_cast<char>(128 + b);
  }
  const std::vector<FieldLayout> fields = {{"LOW", 'C', 128, 0}, {"HIGH", 'C', 128, 0}};
  engine_.MakeDataFile(dir_ / "BYTES.DBF", fields, {" " + low + high, "*" + high + low});
  const SwdbRun tabs = Swdb({"dump", "BYTES.DBF"});
  EXPECT_EQ(tabs.exit_code, 0) << tabs.err;
  const std::string low_text = console::Cp437TextToUtf8(low);
  const std::string high_text = console::Cp437TextToUtf8(high);
  EXPECT_EQ(tabs.out, "1\t \t" + low_text + "\t" + high_text + "\n2\t*\t" + high_text + "\t" +
                          low_text + "\n");
  const SwdbRun csv = Swdb({"dump", "--csv", "BYTES.DBF"});
  EXPECT_EQ(csv.exit_code, 0) << csv.err;
  std::string quoted_low = "\"";
  for (const char c : low_text) quoted_low += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted_low += "\"";
  EXPECT_EQ(csv.out, "RECNO,DELETED,LOW,HIGH\n1,," + quoted_low + "," + high_text + "\n2,*," +
                         high_text + "," + quoted_low + "\n");
}

TEST_F(DumpCommandTest, OlderLayoutDumpsTheSame) {
  engine_.MakeDataFile(dir_ / "OLD.DBF", kFields, kRecords, 2);
  const SwdbRun old_layout = Swdb({"dump", "--csv", "OLD.DBF"});
  EXPECT_EQ(old_layout.exit_code, 0) << old_layout.err;
  EXPECT_EQ(old_layout.out, Swdb({"dump", "--csv", "SKED.DBF"}).out);
}

TEST_F(DumpCommandTest, FollowsTheIndexOrder) {
  const SwdbRun run = Swdb({"dump", "SKED.DBF", "--index", "BYFREQ.NDX"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "4\t \t            \t   100\n"
            "2\t*\tVoice       \t  6040\n"
            "1\t \tRADIO ONE   \t  9410\n"
            "3\t \tSay \"hi\", \xC3\xA4 \t 11700\n");
}

// A selection of a few records out of many is listed from the records'
// keys instead of a walk of the whole index: the same lines in the same
// order, with the entries of a shared key in the index's order (added here
// from the last record back).
TEST_F(DumpCommandTest, AFewSelectedRecordsComeInTheWalksOrder) {
  constexpr int kMany = 640;
  std::vector<std::string> records;
  std::vector<std::pair<std::string, double>> entries;
  for (int i = 1; i <= kMany; ++i) {
    const std::string name = "S" + std::to_string(i % 100);
    records.push_back(Record(' ', kFields, {name, std::to_string(i)}));
  }
  for (int i = kMany; i >= 1; --i) {
    std::string key = "S" + std::to_string(i % 100);
    key.resize(12, ' ');
    entries.push_back({key, i});
  }
  engine_.MakeDataFile(dir_ / "MANY.DBF", kFields, records);
  engine_.MakeIndex(dir_ / "NAMES.NDX", "NAME", 12, entries);
  const SwdbRun all = Swdb({"dump", "MANY.DBF", "--index", "NAMES.NDX"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  // Records 7, 107, ... 607 share S7; 3 and 640 stand alone in the where.
  const SwdbRun some =
      Swdb({"dump", "MANY.DBF", "--index", "NAMES.NDX", "--where",
            "TRIM(NAME) == \"S7\" .AND. FREQ < 300 .OR. FREQ = 3 .OR. FREQ = 640"});
  ASSERT_EQ(some.exit_code, 0) << some.err;
  std::string expected;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);) {
    const int record = std::stoi(line.substr(0, line.find('\t')));
    if ((record % 100 == 7 && record < 300) || record == 3 || record == 640) {
      expected += line + "\n";
    }
  }
  EXPECT_EQ(some.out, expected);
  EXPECT_EQ(std::count(some.out.begin(), some.out.end(), '\n'), 5);
}

TEST_F(DumpCommandTest, WritesCsvWithHeaderTrimmedValuesAndQuotes) {
  const SwdbRun run = Swdb({"dump", "--csv", "SKED.DBF"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "RECNO,DELETED,NAME,FREQ\n"
            "1,,RADIO ONE,  9410\n"
            "2,*,Voice,  6040\n"
            "3,,\"Say \"\"hi\"\", \xC3\xA4\", 11700\n"
            "4,,,   100\n");
}

TEST_F(DumpCommandTest, IndexInAnotherDirectory) {
  std::filesystem::create_directory(dir_ / "idx");
  std::filesystem::rename(dir_ / "BYFREQ.NDX", dir_ / "idx/byfreq.ndx");
  std::filesystem::create_directory(dir_ / "elsewhere");
  const SwdbRun run =
      RunSwdb({"dump", "../SKED.DBF", "--index", "../idx/byfreq.ndx"}, dir_ / "elsewhere");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 2), "4\t");
}

// With a selection too: the records are tested in record order first, and
// the entry the data file has no record for still stops the listing.
TEST_F(DumpCommandTest, IndexEntryBeyondTheFileIsAnError) {
  engine_.MakeIndex(dir_ / "BAD.NDX", "FREQ", 8, {{"100", 4}, {"200", 9}}, false, 3, "N");
  for (const std::vector<std::string>& where :
       {std::vector<std::string>{}, {"--where", "FREQ > 5000"}}) {
    std::vector<std::string> arguments = {"dump", "SKED.DBF", "--index", "BAD.NDX"};
    arguments.insert(arguments.end(), where.begin(), where.end());
    const SwdbRun run = Swdb(arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, where.empty() ? "4\t \t            \t   100\n" : "");
    EXPECT_EQ(run.err, "swdb: SKED.DBF: Erroneous record number or sector address (113)\n");
  }
}

// An index whose key names fields the data file lacks belongs to another
// file: its order would mean nothing, so dump refuses it as check does.
TEST_F(DumpCommandTest, IndexOfAnotherDataFileIsRefused) {
  static const struct {
    const char* name;
    const char* key;
  } kCases[] = {
      {"OTHER.NDX", "UPPER(STATION)+START"},
      {"MIXED.NDX", "NAME+DAY"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    engine_.MakeIndex(dir_ / c.name, c.key, 4, {{"AAAA", 1}, {"BBBB", 3}});
    const SwdbRun run = Swdb({"dump", "SKED.DBF", "--index", c.name});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("swdb: ") + c.name + ": Error in field name (106)\n");
    const SwdbRun check = Swdb({"check", "SKED.DBF", c.name});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.err, run.err);
  }
}

TEST_F(DumpCommandTest, WhereSelectsByTheBrowsersRule) {
  SwdbRun run = Swdb({"dump", "SKED.DBF", "--where", "FREQ > 5000 .AND. FREQ < 10000"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "1\t \tRADIO ONE   \t  9410\n"
            "2\t*\tVoice       \t  6040\n");
  run = Swdb(
      {"dump", "SKED.DBF", "--where", "TRIM(NAME) = [Voice]", "--index", "BYFREQ.NDX", "--csv"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "RECNO,DELETED,NAME,FREQ\n2,*,Voice,  6040\n");
}

TEST_F(DumpCommandTest, WhereRefusesWhatIsNotALogicalExpression) {
  SwdbRun run = Swdb({"dump", "SKED.DBF", "--where", "FREQ + 1"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "Select expression must return a logical result.\n");
  EXPECT_EQ(run.out, "");
  run = Swdb({"dump", "SKED.DBF", "--where", "NOSUCH = 1"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "swdb: NOSUCH = 1: Error in field name (106)\n");
}

}  // namespace
}  // namespace tools::testing
