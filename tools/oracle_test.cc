// Files of this engine checked against independent dBASE implementations:
// python3-dbf writes and dbfread reads (modules of Debian's /usr/bin/python3),
// DBD::XBase writes and reads data files and reads NDX indexes, and Xbase64
// (its i386 build) writes data files with indexes. Each test skips itself
// when its package is missing.
//
// Where the others depart from the engine's layout:
// - python3-dbf and DBD::XBase write each field's offset into the
//   descriptor's reserved bytes 12-15; the engine ignores those bytes when
//   reading and writes zeros there.
// - DBD::XBase stores an empty date as "       0" rather than blanks.
// - XBase::Index's own fetch takes the record number of a branch entry for
//   an entry of its own unless it is 0 (outside the rightmost path of the
//   tree), while the engine keeps the record number of the subtree's
//   largest key there; xbase_oracle.pl therefore walks the tree itself
//   through XBase::Index's node reader.
// - Xbase64 packs a node's entries key length + 8 apart whatever the
//   header's entry size says, writes 0 as the record number of branch
//   entries, the year byte as year mod 100 and 0x01 as the unique flag, and
//   keeps 5 of 11 keys in a leaf split. Its files are read here with a
//   12-byte key (12 + 8 is a multiple of 4, so both spacings agree) and a
//   numeric key; the engine itself keeps to its own layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "tools/swdb_test_util.h"

namespace tools::testing {
namespace {

const std::string kOracleDir = SWB_SOURCE_DIR "/tools/oracle/";

bool HaveModules(const std::string& program, const std::vector<std::string>& check) {
  TempDir dir;
  return RunProgram(program, check, dir.path()).exit_code == 0;
}

#define REQUIRE_PYTHON_DBF()                                           \
  if (!HaveModules("/usr/bin/python3", {"-c", "import dbf, dbfread"})) \
  GTEST_SKIP() << "python3-dbf and python3-dbfread (for /usr/bin/python3) are not installed"

#define REQUIRE_XBASE()                                               \
  if (!HaveModules("perl", {"-MXBase", "-MXBase::Index", "-e", "1"})) \
  GTEST_SKIP() << "libdbd-xbase-perl is not installed"

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares two long listings line by line, showing only the first
// difference.
void ExpectSameLines(const std::string& actual, const std::string& expected) {
  const std::vector<std::string> a = Lines(actual);
  const std::vector<std::string> b = Lines(expected);
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": [" << a[i] << "] instead of [" << b[i] << "]";
      return;
    }
  }
  EXPECT_EQ(a.size(), b.size());
}

std::string TodayText(const char* format) {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, format, std::localtime(&now));
  return text;
}

// What dbf_oracle.py read prints, built from swdb info and swdb dump.
std::string SwdbInDbfreadForm(const std::string& dir, const std::string& file) {
  const SwdbRun info = RunSwdb({"info", file}, dir);
  const SwdbRun dump = RunSwdb({"dump", file}, dir);
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  std::string form;
  bool fields = false;
  for (const std::string& line : Lines(info.out)) {
    if (fields) form += line + "\n";
    if (line.rfind("records: ", 0) == 0 || line.rfind("last update: ", 0) == 0) form += line + "\n";
    if (line.rfind("memo: ", 0) == 0) fields = true;
  }
  std::string live, deleted;
  for (const std::string& line : Lines(dump.out)) {
    const size_t flag = line.find('\t') + 1;
    const std::string values = line.substr(flag + 1);
    (line[flag] == '*' ? deleted : live) +=
        (line[flag] == '*' ? "deleted" : "live") + values + "\n";
  }
  return form + live + deleted;
}

class OracleTest : public SwdbTest {};

TEST_F(OracleTest, PythonDbfFileReadsHere) {
  REQUIRE_PYTHON_DBF();
  const SwdbRun write = RunProgram(
      "/usr/bin/python3", {kOracleDir + "dbf_oracle.py", "write", dir_ / "pydbf.dbf"}, dir_.path());
  ASSERT_EQ(write.exit_code, 0) << write.err;
  const SwdbRun dump = Swdb({"dump", "pydbf.dbf"});
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "1\t \tBBC         \t 9410.0\tT\t20260105\n"
            "2\t*\tVOA\xC3\xA4        \t 6040.5\tF\t        \n"
            "3\t \tR           \t   -3.2\t?\t19991231\n"
            "4\t \tRadio \"X\", 1\t    0.0\tT\t20000229\n");
  const SwdbRun read = RunProgram("/usr/bin/python3",
                                  {kOracleDir + "dbf_oracle.py", "read", "pydbf.dbf"}, dir_.path());
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(SwdbInDbfreadForm(dir_.path(), "pydbf.dbf"), read.out);
}

TEST_F(OracleTest, XbaseFileReadsHere) {
  REQUIRE_XBASE();
  const SwdbRun write =
      RunProgram("perl", {kOracleDir + "xbase_oracle.pl", "write", dir_ / "xb.dbf"}, dir_.path());
  ASSERT_EQ(write.exit_code, 0) << write.err;
  const SwdbRun info = Swdb({"info", "xb.dbf"});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(info.out, "type: 3\nrecords: 3\nfields: 4\nrecord length: 24\nlast update: " +
                          TodayText("%m/%d/%y") +
                          "\nmemo: no\nSTATION\tC\t8\t0\nKHZ\tN\t6\t0\nON_AIR\tL\t1\t0\n"
                          "SINCE\tD\t8\t0\n");
  const SwdbRun dump = Swdb({"dump", "xb.dbf"});
  EXPECT_EQ(dump.out,
            "1\t \tRNZ     \t  6170\tT\t19480901\n"
            "2\t*\tHCJB    \t 12005\tF\t19311225\n"
            "3\t \tWWV     \t 10000\tT\t       0\n");
}

// A data file written here through appends and overwrites, the way the
// browser and swdb set change records.
void WriteEditedFile(EngineFixture& engine, const std::string& path) {
  const std::vector<FieldLayout> fields = {
      {"NAME", 'C', 12, 0}, {"FREQ", 'N', 7, 1}, {"ACTIVE", 'L', 1, 0}, {"DAY", 'D', 8, 0}};
  engine.MakeDataFile(path, fields,
                      {Record(' ', fields, {"FIRST", "100.0", "T", "20260105"}),
                       Record(' ', fields, {"SECOND", "200.5", "F", "19991231"})});
  table::TableEngine& tables = engine.tables();
  table::StatusCode status = 0;
  table::FileHandle handle = 0;
  int16_t file_type = 3;
  const int16_t mode = table::kOpenExisting | table::kBufferedAccess;
  tables.OpenDataFile(handle, status, path, file_type, mode);
  ASSERT_EQ(status, 0);
  table::RecordNumber number = 0;
  tables.WriteRecord(handle, status, number, Record(' ', fields, {"THIRD \x84", "-3.2", "?", ""}));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(number, 3);
  number = 1;
  tables.WriteRecord(handle, status, number,
                     Record('*', fields, {"FIRST AGAIN", "100.0", "T", "20260105"}));
  ASSERT_EQ(status, 0);
  number = 0;
  tables.WriteRecord(handle, status, number,
                     Record(' ', fields, {"FOURTH", "0.0", "F", "20000229"}));
  ASSERT_EQ(status, 0);
  const int16_t close_mode = table::kCloseStopOnHeaderFailure;
  tables.CloseDataFile(handle, status, close_mode);
  ASSERT_EQ(status, 0);
}

TEST_F(OracleTest, FileWrittenHereReadsIdenticallyInDbfread) {
  REQUIRE_PYTHON_DBF();
  WriteEditedFile(engine_, dir_ / "EDITED.DBF");
  const SwdbRun read = RunProgram(
      "/usr/bin/python3", {kOracleDir + "dbf_oracle.py", "read", "EDITED.DBF"}, dir_.path());
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, "records: 4\nlast update: " + TodayText("%m/%d/%y") +
                          "\nNAME\tC\t12\t0\nFREQ\tN\t7\t1\nACTIVE\tL\t1\t0\nDAY\tD\t8\t0\n"
                          "live\tSECOND      \t  200.5\tF\t19991231\n"
                          "live\tTHIRD \xC3\xA4     \t   -3.2\t?\t        \n"
                          "live\tFOURTH      \t    0.0\tF\t20000229\n"
                          "deleted\tFIRST AGAIN \t  100.0\tT\t20260105\n");
  EXPECT_EQ(SwdbInDbfreadForm(dir_.path(), "EDITED.DBF"), read.out);
}

// The engine marks the files it creates as code page 437 (header byte 29),
// so readers that honour the mark decode their texts right without being
// told: the edited file, and the sample database's data files.
TEST_F(OracleTest, FilesCreatedHereAreReadAsCodePage437) {
  REQUIRE_PYTHON_DBF();
  WriteEditedFile(engine_, dir_ / "EDITED.DBF");
  const SwdbRun edited = RunProgram(
      "/usr/bin/python3", {kOracleDir + "dbf_oracle.py", "codepage", "EDITED.DBF"}, dir_.path());
  ASSERT_EQ(edited.exit_code, 0) << edited.err;
  EXPECT_EQ(edited.out,
            "python3-dbf cp437\ndbfread cp437\nFIRST AGAIN\nSECOND\nTHIRD \xC3\xA4\nFOURTH\n");
  ASSERT_EQ(Swdb({"sample", "db"}).exit_code, 0);
  for (const char* file : {"db/SWSKED.DBF", "db/DXSHOWS.DBF"}) {
    const SwdbRun sample = RunProgram(
        "/usr/bin/python3", {kOracleDir + "dbf_oracle.py", "codepage", file}, dir_.path());
    ASSERT_EQ(sample.exit_code, 0) << file << sample.err;
    EXPECT_TRUE(sample.out.starts_with("python3-dbf cp437\ndbfread cp437\n")) << file;
  }
}

// Records added by swdb append, through the database layer with the
// journal and the index it keeps, read alike in dbfread and here.
TEST_F(OracleTest, AppendedRecordsReadIdenticallyInDbfread) {
  REQUIRE_PYTHON_DBF();
  WriteEditedFile(engine_, dir_ / "EDITED.DBF");
  ASSERT_EQ(Swdb({"create-index", "EDITED.DBF", "NAME.NDX", "UPPER(NAME)"}).exit_code, 0);
  for (const std::vector<std::string>& values :
       {std::vector<std::string>{"NAME=Fifth \xC3\xA9", "FREQ=-12.5", "ACTIVE=t"},
        std::vector<std::string>{"DAY=20261222"}}) {
    std::vector<std::string> arguments = {"append", "EDITED.DBF", "--index", "NAME.NDX"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    const SwdbRun append = Swdb(arguments);
    ASSERT_EQ(append.exit_code, 0) << append.err;
  }
  const SwdbRun check = Swdb({"check", "EDITED.DBF", "NAME.NDX"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  const SwdbRun read = RunProgram(
      "/usr/bin/python3", {kOracleDir + "dbf_oracle.py", "read", "EDITED.DBF"}, dir_.path());
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_TRUE(read.out.starts_with("records: 6\n")) << read.out;
  EXPECT_NE(read.out.find("live\tFOURTH      \t    0.0\tF\t20000229\n"
                          "live\tFifth \xC3\xA9     \t  -12.5\tT\t        \n"
                          "live\t            \t       \t \t20261222\n"),
            std::string::npos)
      << read.out;
  EXPECT_EQ(SwdbInDbfreadForm(dir_.path(), "EDITED.DBF"), read.out);
}

TEST_F(OracleTest, FileWrittenHereReadsIdenticallyInXbase) {
  REQUIRE_XBASE();
  WriteEditedFile(engine_, dir_ / "EDITED.DBF");
  const SwdbRun read =
      RunProgram("perl", {kOracleDir + "xbase_oracle.pl", "read", "EDITED.DBF"}, dir_.path());
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, "records: 4\nlast update: " + TodayText("%Y/%-m/%-d") +
                          "\n1\t1\tFIRST AGAIN\t100\t1\t20260105\n"
                          "2\t0\tSECOND\t200.5\t0\t19991231\n"
                          "3\t0\tTHIRD \x84\t-3.2\t\t\n"
                          "4\t0\tFOURTH\t0\t0\t20000229\n");
}

// An index grown and shrunk here through thousands of AddKey and DeleteKey
// calls, with many duplicates and a tree several levels deep.
TEST_F(OracleTest, IndexGrownAndShrunkHereListsIdenticallyInXbase) {
  REQUIRE_XBASE();
  table::TableEngine& tables = engine_.tables();
  table::StatusCode status = 0;
  table::FileHandle handle = 0;
  int16_t type = 3, unique = 0, key_length = 40;
  table::HostString expression = "NAME", key_type = "C";
  const int16_t mode = table::kCreateReplacing | table::kBufferedAccess;
  tables.OpenIndex(handle, status, dir_ / "GROWN.NDX", type, unique, expression, key_length,
                   key_type, mode);
  ASSERT_EQ(status, 0);
  std::mt19937 random(20261222);
  std::vector<std::pair<std::string, double>> present;
  double next_record = 1;
  for (int step = 0; step < 6000; ++step) {
    if (present.empty() || random() % 3 != 0) {
      std::string key = "K" + std::to_string(random() % 700);
      key.resize(40, ' ');
      tables.AddKey(handle, status, key, next_record);
      ASSERT_EQ(status, 0) << step;
      present.emplace_back(key, next_record++);
    } else {
      const size_t victim = random() % present.size();
      tables.DeleteKey(handle, status, present[victim].first, present[victim].second);
      ASSERT_EQ(status, 0) << step;
      present.erase(present.begin() + static_cast<long>(victim));
    }
  }
  tables.CloseIndex(handle, status);
  ASSERT_EQ(status, 0);

  const SwdbRun ours = Swdb({"keys", "GROWN.NDX"});
  ASSERT_EQ(ours.exit_code, 0) << ours.err;
  const SwdbRun theirs =
      RunProgram("perl", {kOracleDir + "xbase_oracle.pl", "keys", "GROWN.NDX"}, dir_.path());
  ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
  ExpectSameLines(theirs.out, ours.out);
  std::multiset<std::pair<std::string, double>> expected(present.begin(), present.end());
  std::multiset<std::pair<std::string, double>> listed;
  std::string previous;
  for (const std::string& line : Lines(theirs.out)) {
    const size_t tab = line.find('\t');
    const std::string key = line.substr(tab + 1);
    EXPECT_LE(previous, key);
    previous = key;
    listed.emplace(key, std::atof(line.substr(0, tab).c_str()));
  }
  EXPECT_TRUE(listed == expected) << listed.size() << " entries listed, " << expected.size()
                                  << " expected";
}

// An index built in one pass by create-index (sorted, then written bottom
// up), over many records with duplicate keys in a tree three levels deep.
TEST_F(OracleTest, IndexBuiltInOnePassListsIdenticallyInXbase) {
  REQUIRE_XBASE();
  std::mt19937 random(20261226);
  std::vector<std::string> records;
  std::vector<std::pair<std::string, double>> expected;
  for (int n = 1; n <= 4000; ++n) {
    std::string name = "S" + std::to_string(random() % 900);
    name.resize(30, ' ');
    records.push_back(" " + name);
    expected.emplace_back(name, n);
  }
  engine_.MakeDataFile(dir_ / "BUILT.DBF", {{"NAME", 'C', 30, 0}}, records);
  const SwdbRun build = Swdb({"create-index", "BUILT.DBF", "BUILT.NDX", "NAME"});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  const SwdbRun ours = Swdb({"keys", "BUILT.NDX"});
  ASSERT_EQ(ours.exit_code, 0) << ours.err;
  const SwdbRun theirs =
      RunProgram("perl", {kOracleDir + "xbase_oracle.pl", "keys", "BUILT.NDX"}, dir_.path());
  ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
  ExpectSameLines(theirs.out, ours.out);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string listing;
  for (const auto& [key, record] : expected) {
    listing += std::to_string(static_cast<int>(record)) + "\t" + key + "\n";
  }
  ExpectSameLines(theirs.out, listing);
}

TEST_F(OracleTest, NumericIndexListsInTheSameOrderInXbase) {
  REQUIRE_XBASE();
  std::vector<std::pair<std::string, double>> entries;
  std::mt19937 random(7);
  for (int i = 1; i <= 900; ++i) {
    const double value = (static_cast<int>(random() % 20001) - 10000) / 8.0;
    std::ostringstream text;
    text.precision(17);
    text << value;
    entries.emplace_back(text.str(), i);
  }
  entries.emplace_back("-0", 901);
  entries.emplace_back("0", 902);
  engine_.MakeIndex(dir_ / "NUM.NDX", "FREQ", 8, entries, false, 3, "N");
  const SwdbRun ours = Swdb({"keys", "NUM.NDX"});
  ASSERT_EQ(ours.exit_code, 0) << ours.err;
  const SwdbRun theirs =
      RunProgram("perl", {kOracleDir + "xbase_oracle.pl", "keys", "NUM.NDX"}, dir_.path());
  ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
  const std::vector<std::string> our_lines = Lines(ours.out);
  const std::vector<std::string> their_lines = Lines(theirs.out);
  ASSERT_EQ(our_lines.size(), entries.size());
  ASSERT_EQ(their_lines.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t our_tab = our_lines[i].find('\t');
    const size_t their_tab = their_lines[i].find('\t');
    EXPECT_EQ(our_lines[i].substr(0, our_tab), their_lines[i].substr(0, their_tab)) << i;
    EXPECT_EQ(std::strtod(our_lines[i].c_str() + our_tab + 1, nullptr),
              std::strtod(their_lines[i].c_str() + their_tab + 1, nullptr))
        << i;
  }
}

TEST_F(OracleTest, Xbase64IndexesListInTheSameOrder) {
  const std::string library = "/usr/lib/i386-linux-gnu/libxbase64.so.1";
  if (!std::filesystem::exists(library) ||
      !std::filesystem::exists("/usr/include/xbase64/xbase64.h")) {
    GTEST_SKIP() << "Xbase64 for i386 is not installed (libxbase64-dev, libxbase64-1:i386)";
  }
  const SwdbRun build =
      RunProgram("g++",
                 {"-m32", "-D_FILE_OFFSET_BITS=64", kOracleDir + "xbase64_writer.cc", library, "-o",
                  dir_ / "xbase64_writer"},
                 dir_.path());
  if (build.exit_code != 0) GTEST_SKIP() << "cannot build for i386 (g++-multilib): " << build.err;
  // 1500 records make both trees three levels deep.
  const SwdbRun write = RunProgram(dir_ / "xbase64_writer", {"1500"}, dir_.path());
  ASSERT_EQ(write.exit_code, 0) << write.err;
  const std::vector<std::string> lines = Lines(write.out);
  const auto freqs = std::find(lines.begin(), lines.end(), "FREQS.NDX");
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines[0], "NAMES.NDX");
  ASSERT_NE(freqs, lines.end());
  std::string names_listing;
  for (auto line = lines.begin() + 1; line != freqs; ++line) names_listing += *line + "\n";
  ASSERT_EQ(freqs - lines.begin() - 1, 1500);

  const SwdbRun names = Swdb({"keys", "NAMES.NDX"});
  ASSERT_EQ(names.exit_code, 0) << names.err;
  ExpectSameLines(names.out, names_listing);

  const SwdbRun numbers = Swdb({"keys", "FREQS.NDX"});
  ASSERT_EQ(numbers.exit_code, 0) << numbers.err;
  const std::vector<std::string> ours = Lines(numbers.out);
  ASSERT_EQ(ours.size(), 1500u);
  for (size_t i = 0; i < ours.size(); ++i) {
    const std::string& theirs = *(freqs + 1 + static_cast<long>(i));
    const size_t our_tab = ours[i].find('\t');
    const size_t their_tab = theirs.find('\t');
    ASSERT_EQ(ours[i].substr(0, our_tab), theirs.substr(0, their_tab)) << "entry " << i;
    ASSERT_EQ(std::strtod(ours[i].c_str() + our_tab + 1, nullptr),
              std::strtod(theirs.c_str() + their_tab + 1, nullptr))
        << "entry " << i;
  }
  // Every record read here carries the key Xbase64 stored for it.
  const SwdbRun check = Swdb({"check", "XB.DBF", "NAMES.NDX", "FREQS.NDX"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace tools::testing
