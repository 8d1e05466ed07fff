/*
 * Exercises the data-file calls of TableEngine, checking the statuses they give back and the exact
 * bytes they leave on disk. A test makes its file through the engine (Create, Append, Close) or
 * byte by byte as another writer would (Dbf3, WriteBytes), then opens it and reads it back. The
 * FaultSystem beneath the engine fixes today's date, counts read and write calls and makes a
 * chosen call fail. The engine is built at the first use of engine(), so a test that changes a
 * setting such as DBPOOL does so before that, or resets engine_ first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "table/byte_order.h"
#include "table/table_engine.h"

namespace table {
namespace {

namespace fs = std::filesystem;

// One entry of a field list, which Dbf3 turns into descriptor bytes and Create into DefineField
// calls. Dbf3 keeps length and decimals in one byte each, so larger values than 255 would be cut
// there.
struct Field {
  std::string name;
  char type;
  int length;
  int decimals;
};

// A station record: NAME C 10, FREQ N 8 1, ON L 1, DAY D 8 (record length
// 28); dBASE II has no dates, so there DAY is C 8.
std::vector<Field> StationFields(int16_t type) {
  return {{"NAME", 'C', 10, 0},
          {"FREQ", 'N', 8, 1},
          {"ON", 'L', 1, 0},
          {"DAY", type == 3 ? 'D' : 'C', 8, 0}};
}

// Builds the 28-byte image of record n: a blank deletion flag, then the fields at bytes 1, 11, 19
// and 20. Record 2 is " STATION2    1002.0F20261222". From n = 1000 on the name is cut to ten
// bytes (STATION100 for 1000), but FREQ still tells the records apart. n must stay below 999000:
// from there FREQ takes more than 8 bytes and the count of blanks to insert wraps round.
std::string StationRecord(int n) {
  std::string name = "STATION" + std::to_string(n);
  name.resize(10, ' ');
  std::string freq = std::to_string(1000 + n) + ".0";
  freq.insert(0, 8 - freq.size(), ' ');
  return " " + name + freq + (n % 2 ? "T" : "F") + "20261222";
}

// The bytes of a dBASE III file as another writer makes it: header length
// 32 + 32n + 1, dated 1 February 2026, records and the end byte.
std::string Dbf3(const std::vector<Field>& fields, const std::vector<std::string>& records,
                 uint8_t version = 3) {
  std::string header(32, '\0');
  header[0] = static_cast<char>(version);
  header[1] = 126;
  header[2] = 2;
  header[3] = 1;
  int record_length = 1;
  for (const Field& f : fields) record_length += f.length;
  // h points into the string's own storage, which the appends below may move. The count and the
  // two lengths therefore have to go in before the first descriptor is added.
  auto* h = reinterpret_cast<uint8_t*>(header.data());
  PutU32(h + 4, static_cast<uint32_t>(records.size()));
  // For the four station fields this is 32 + 32 * 4 + 1 = 161, the last byte being the 0x0D that
  // ends the list, and the record length after it is 28.
  PutU16(h + 8, static_cast<uint16_t>(32 + 32 * fields.size() + 1));
  PutU16(h + 10, static_cast<uint16_t>(record_length));
  for (const Field& f : fields) {
    std::string d(32, '\0');
    // Overwrites only as many zeros as the name has letters, so what is left of the name's 11
    // bytes stays zero. A ten-letter name still has the zero at byte 10 as its terminator.
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    header += d;
  }
  header += '\x0D';
  // Records go in as given. Nothing here compares their size with the field lengths, so a caller
  // that wants a sound file must pass images of exactly record_length bytes.
  for (const std::string& r : records) header += r;
  return header + '\x1A';
}

// Gives each test a directory of its own, a system whose faults and date it controls, and one
// engine. The helpers check their status with EXPECT, so a failed step is reported and the test
// goes on; tests that expect a failure from a read, write or close call the engine directly.
class DataFileTest : public console::testing::TempDirTest {
 protected:
  // Takes the engine's settings out of the environment, so a test starts from the defaults unless
  // it sets one itself. The fixed date is what the header tests look for: a file made today
  // carries 126, 12 and 22.
  void SetUp() override {
    for (const char* name : {"DBPOOL", "DBHEAP", "DBFILES"}) {
      system_->SetEnvironment(name, std::nullopt);
    }
    system_->SetToday(console::Date{2026, 12, 22});
  }

  // Builds the engine late, so that a test can still change the environment first. After
  // engine_.reset() the next call builds a new one, with no handles open and the settings as they
  // are by then.
  TableEngine& engine() {
    if (!engine_) engine_ = std::make_unique<TableEngine>(*system_);
    return *engine_;
  }

  // Creates name with fields and leaves it open for records.
  FileHandle Create(const std::string& name, int16_t type, const std::vector<Field>& fields,
                    int16_t mode = kCreateReplacing | kBufferedAccess) {
    FileHandle handle = 0;
    StatusCode status = -1;
    // The engine takes type by reference; what it gets here is this function's own copy, so the
    // caller's value cannot change.
    engine().OpenDataFile(handle, status, Path(name), type, mode);
    EXPECT_EQ(status, 0);
    for (const Field& f : fields) {
      engine().DefineField(handle, status, f.name, std::string(1, f.type),
                           static_cast<int16_t>(f.length), static_cast<int16_t>(f.decimals));
      EXPECT_EQ(status, 0) << f.name;
    }
    // Ends the defining state: this writes the header and makes the record calls usable. Before
    // it, reads and writes are refused with kImproperFileState.
    engine().EndDefinition(handle, status);
    EXPECT_EQ(status, 0);
    return handle;
  }

  FileHandle Open(const std::string& name, int16_t mode = kOpenExisting | kBufferedAccess,
                  StatusCode expected = 0) {
    // The handle starts at -7, a value no open gives, so a test can tell a handle left alone from
    // one set to 0 by a failed open. The type goes in as 0, which creation refuses, since an
    // existing file brings its own.
    FileHandle handle = -7;
    StatusCode status = -1;
    int16_t type = 0;
    engine().OpenDataFile(handle, status, Path(name), type, mode);
    EXPECT_EQ(status, expected) << name;
    return handle;
  }

  void Append(FileHandle handle, const std::string& image) {
    // Record number 0 asks for an append. The engine puts the number it gave the record in r,
    // which this helper drops; tests that care about the number call WriteRecord themselves.
    RecordNumber r = 0;
    StatusCode status = -1;
    engine().WriteRecord(handle, status, r, image);
    EXPECT_EQ(status, 0);
  }

  // Returns the image even when the read fails, after reporting it, so a comparison in the caller
  // then fails as well. Not for reads that are meant to fail.
  std::string Read(FileHandle handle, RecordNumber r) {
    std::string image;
    StatusCode status = -1;
    engine().ReadRecord(handle, status, r, image);
    EXPECT_EQ(status, 0) << r;
    return image;
  }

  // Takes the handle by reference because a successful close sets it to 0. Tests use that: a
  // handle of 0 afterwards means the file has to be opened again.
  void Close(FileHandle& handle, int16_t mode = kCloseStopOnHeaderFailure) {
    StatusCode status = -1;
    engine().CloseDataFile(handle, status, mode);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handle, 0);
  }

  struct Info {
    int16_t type = 0, memo = 0, fields = 0, record_length = 0;
    // RecordNumber is a floating type, so counts and record numbers can carry fractions and values
    // far outside the integers. The -1 shows a count the engine did not fill in.
    RecordNumber count = -1;
    std::string date;
  };
  // Reports the header as the engine holds it in memory. For a file opened with 10 records the
  // count stays 10 after an append, and only the next open shows 11.
  Info FileInfo(FileHandle handle) {
    Info info;
    StatusCode status = -1;
    engine().GetFileInfo(handle, status, info.type, info.memo, info.count, info.fields,
                         info.record_length, info.date);
    EXPECT_EQ(status, 0);
    return info;
  }

  // A file of count station records, closed.
  void MakeStations(const std::string& name, int16_t type, int count) {
    // Creates with the default mode, which replaces an old file, so a test may call this again for
    // the same name. The close matters too: it puts the count, the records and the end byte on
    // disk for tests that then look at the bytes.
    FileHandle h = Create(name, type, StationFields(type));
    for (int n = 1; n <= count; ++n) Append(h, StationRecord(n));
    Close(h);
  }

  // Declared before engine_, so it is destroyed after it: the engine is built on this system and
  // must not outlive it.
  std::unique_ptr<console::FaultSystem> system_ = std::make_unique<console::FaultSystem>();
  std::unique_ptr<TableEngine> engine_;
};

// Compares all 162 bytes, 161 of header and the end byte, right after EndDefinition and again
// after a close with no records. Bytes not set in expected must be zero, among them the offset
// bytes 12 and 13 of each descriptor.
TEST_F(DataFileTest, EndDefinitionWritesTheDbaseThreeHeader) {
  FileHandle h = Create("new.dbf", 3, StationFields(3));
  std::string expected(32, '\0');
  expected[0] = 3;
  expected[1] = 126;  // 2026 - 1900
  expected[2] = 12;
  expected[3] = 22;
  expected[8] = static_cast<char>(161);  // 32 + 4 * 32 + 1
  expected[10] = 28;
  expected[29] = 1;  // code page 437
  const char* names[] = {"NAME", "FREQ", "ON", "DAY"};
  const char types[] = {'C', 'N', 'L', 'D'};
  const char lengths[] = {10, 8, 1, 8};
  const char decimals[] = {0, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    std::string d(32, '\0');
    d.replace(0, std::strlen(names[i]), names[i]);
    d[11] = types[i];
    d[16] = lengths[i];
    d[17] = decimals[i];
    expected += d;
  }
  expected += "\x0D\x1A";
  EXPECT_EQ(FileBytes("NEW.DBF"), expected);
  Close(h);
  EXPECT_EQ(FileBytes("NEW.DBF"), expected);
}

// Only a file the engine creates gets the mark of code page 437; another
// writer's mark (or none) stays as it is through appends and the header
// rewrite at close, and a file created over an old one gets the mark anew.
TEST_F(DataFileTest, CodePageMarkIsWrittenAtCreateAndKeptAsRead) {
  for (const uint8_t mark : {0x00, 0x03, 0x57, 0xC8}) {
    std::string bytes = Dbf3(StationFields(3), {StationRecord(1)});
    // Byte 29 of the header holds the mark. Dbf3 leaves it zero, so the first value of the loop
    // stands for a writer that sets none.
    bytes[29] = static_cast<char>(mark);
    WriteBytes("other.dbf", bytes);
    FileHandle h = Open("OTHER.DBF");
    Append(h, StationRecord(2));
    Close(h);
    EXPECT_EQ(static_cast<uint8_t>(FileBytes("other.dbf")[29]), mark);
    // The new handle is assigned inside the call so that the Close below has it. The count of 2
    // proves that the header really was rewritten, and not just left alone with its mark.
    EXPECT_EQ(FileInfo(h = Open("OTHER.DBF")).count, 2);
    Close(h);

    // Here the mark has to come from the engine: the old file's value is still on disk when the
    // new definition is written over it.
    h = Create("OTHER.DBF", 3, StationFields(3), kCreateOver);
    Close(h);
    EXPECT_EQ(FileBytes("other.dbf")[29], 1) << int{mark};
  }
}

// The dBASE II header is 8 bytes, room for 32 descriptors of 16 bytes and one more byte, 521 in
// all, however few fields there are. The unused room must be zeros.
TEST_F(DataFileTest, EndDefinitionWritesTheDbaseTwoHeader) {
  FileHandle h = Create("two", 2, {{"CALL", 'C', 6, 0}, {"KHZ", 'N', 5, 0}, {"OK", 'L', 1, 0}});
  std::string expected(521, '\0');
  expected[0] = 2;
  // The date stands as month, day, year here, where dBASE III puts the year first. The record
  // length at byte 6 is 1 + 6 + 5 + 1 = 13.
  expected[3] = 12;
  expected[4] = 22;
  expected[5] = 126;
  expected[6] = 13;
  expected.replace(8, 4, "CALL");
  expected[8 + 11] = 'C';
  expected[8 + 12] = 6;
  expected.replace(24, 3, "KHZ");
  expected[24 + 11] = 'N';
  expected[24 + 12] = 5;
  expected.replace(40, 2, "OK");
  expected[40 + 11] = 'L';
  expected[40 + 12] = 1;
  // The end marker comes right after the last descriptor in use, at 8 + 3 * 16 = 56, and not at
  // the end of the fixed header.
  expected[56] = 0x0D;
  EXPECT_EQ(FileBytes("TWO.DBF"), expected + '\x1A');
  Append(h, " WWV   10000T");
  Close(h);
  // Of the header only the count, at byte 1, differs after the append. The date bytes stay the
  // same because the close falls on the day of creation.
  expected[1] = 1;
  EXPECT_EQ(FileBytes("TWO.DBF"), expected + " WWV   10000T\x1A");
}

// One run of the main record paths over every layout and access mode.
struct Configuration {
  // type is the dBASE version, 2 or 3. mode is passed to opens as it stands and or-ed with
  // kCreateReplacing for creates, so it must not hold a creation mode of its own.
  int16_t type;
  int16_t mode;
};
class RecordPaths : public DataFileTest, public ::testing::WithParamInterface<Configuration> {};

// Appends one record to a closed file of ten and follows it through the cache, the close and a
// second open. The day is moved on before the open, so the date read back can only come from the
// second close.
TEST_P(RecordPaths, AppendToTenRecordsThenReopen) {
  const auto [type, mode] = GetParam();
  MakeStations("S.DBF", type, 10);
  system_->SetToday(console::Date{2027, 3, 4});
  FileHandle h = Open("S.DBF", mode);
  RecordNumber r = 0;
  StatusCode status = -1;
  engine().WriteRecord(h, status, r, StationRecord(11));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(r, 11);
  EXPECT_EQ(Read(h, 11), StationRecord(11));
  EXPECT_EQ(FileInfo(h).count, 10) << "the header image keeps the count read at open";
  Close(h);

  h = Open("S.DBF", mode);
  const Info info = FileInfo(h);
  EXPECT_EQ(info.count, 11);
  EXPECT_EQ(info.date, "03/04/27");
  EXPECT_EQ(info.type, type);
  EXPECT_EQ(info.fields, 4);
  EXPECT_EQ(info.record_length, 28);
  for (int n = 1; n <= 11; ++n) EXPECT_EQ(Read(h, n), StationRecord(n));
  Close(h);
  const std::string bytes = FileBytes("S.DBF");
  const size_t header = type == 3 ? 161 : 521;
  // Eleven records of 28 bytes and one end byte: 161 + 308 + 1 = 470 bytes for dBASE III and 521 +
  // 308 + 1 = 830 for dBASE II. A second end byte, or the old one left between records 10 and 11,
  // would show here or in the comparison below.
  ASSERT_EQ(bytes.size(), header + 11 * 28 + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_EQ(bytes.substr(header + 10 * 28, 28), StationRecord(11));
}

TEST_P(RecordPaths, RecordsAcrossBlockBoundariesReadAndWriteBack) {
  const auto [type, mode] = GetParam();
  // 1 + 90 + 9 = 100 bytes a record, so most records straddle two blocks.
  const std::vector<Field> fields = {{"TEXT", 'C', 90, 0}, {"N", 'N', 9, 2}};
  FileHandle h = Create("WIDE.DBF", type, fields, static_cast<int16_t>(mode | kCreateReplacing));
  // Records are told apart by their letter, from 'a' to 't' as first written and from 'A' to 'T'
  // when changed. The two ranges do not meet, so an old image cannot pass for a new one.
  auto record = [](int n, char fill) {
    return " " + std::string(90, static_cast<char>(fill + n % 20)) + "   123.45";
  };
  for (int n = 1; n <= 40; ++n) Append(h, record(n, 'a'));
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(Read(h, n), record(n, 'a')) << n;
  // Rewrites records 3, 8, 13 and so on to 38, those with n % 5 == 3. Their blocks also hold parts
  // of unchanged neighbours, which must survive the write-back, and the last loop checks both
  // kinds.
  for (int n = 3; n <= 40; n += 5) {
    RecordNumber r = n;
    StatusCode status = -1;
    engine().WriteRecord(h, status, r, record(n, 'A'));
    ASSERT_EQ(status, 0);
  }
  Close(h);
  h = Open("WIDE.DBF", kOpenExisting);  // unbuffered: straight from the file
  for (int n = 1; n <= 40; ++n) {
    EXPECT_EQ(Read(h, n), record(n, n % 5 == 3 ? 'A' : 'a')) << n;
  }
  Close(h);
}

// A run of records read straight from the file gives what reading each
// record gives: records changed in the cache and not yet written, records
// appended past the file's end, runs that end inside a block, and runs cut
// at the last record.
TEST_P(RecordPaths, RecordRunsReadAsEachRecordDoes) {
  const auto [type, mode] = GetParam();
  const std::vector<Field> fields = {{"TEXT", 'C', 90, 0}, {"N", 'N', 9, 2}};
  FileHandle h = Create("RUN.DBF", type, fields, static_cast<int16_t>(mode | kCreateReplacing));
  auto record = [](int n, char fill) {
    return " " + std::string(90, static_cast<char>(fill + n % 20)) + "   123.45";
  };
  for (int n = 1; n <= 60; ++n) Append(h, record(n, 'a'));
  // Closing and opening again puts records 1 to 60 on disk. The changes below then touch only 7,
  // 18, 29, 40 and 51, and in buffered mode those and the appended records may still be in memory
  // when the runs are read.
  Close(h);
  h = Open("RUN.DBF", mode);
  for (int n = 7; n <= 60; n += 11) {
    RecordNumber r = n;
    StatusCode status = -1;
    engine().WriteRecord(h, status, r, record(n, 'A'));
    ASSERT_EQ(status, 0);
  }
  for (int n = 61; n <= 64; ++n) Append(h, record(n, 'a'));
  struct Run {
    int first;
    size_t capacity;
    int count;
  };
  // capacity is in bytes and the records are 100 long: 250 gives two records and 1000 gives ten. A
  // capacity of 1 still gives one record, so a caller always moves on. The run from 60 is cut to
  // five at record 64, the last one.
  for (const Run& run : {Run{1, 100000, 64}, Run{1, 1, 1}, Run{5, 250, 2}, Run{60, 100000, 5},
                         Run{64, 100, 1}, Run{2, 1000, 10}}) {
    StatusCode status = -1;
    // Text already in images must be replaced, not added to.
    HostString images = "left over";
    int32_t count = 0;
    engine().ReadRecordRun(h, status, run.first, run.capacity, images, count);
    ASSERT_EQ(status, 0) << run.first;
    ASSERT_EQ(count, run.count) << run.first;
    std::string expected;
    for (int n = run.first; n < run.first + run.count; ++n) expected += Read(h, n);
    EXPECT_EQ(images, expected) << run.first << " " << run.capacity;
  }
  // With 64 records, 65 is the first number past the end. A run that starts outside the file is an
  // error, while one that merely runs past the end is cut short.
  for (const RecordNumber first : {0.0, 65.0, -1.0}) {
    StatusCode status = -1;
    HostString images;
    int32_t count = 0;
    engine().ReadRecordRun(h, status, first, 100000, images, count);
    EXPECT_EQ(status, kErroneousRecordNumber) << first;
  }
  // Makes the next read fail with error 5. That the run reports it shows that it goes to the file,
  // although each of these records has just been read through ReadRecord.
  system_->FailRead(1, 5);
  StatusCode status = -1;
  HostString images;
  int32_t count = 0;
  engine().ReadRecordRun(h, status, 1, 100000, images, count);
  EXPECT_EQ(status, 5);
  Close(h);
}

TEST_P(RecordPaths, RecordsOverThreeBlocksReadInAndOutOfOrder) {
  const auto [type, mode] = GetParam();
  // These records are 1 + 5 * 220 = 1101 bytes long, past the dBASE II limit.
  if (type == 2) GTEST_SKIP() << "dBASE II records hold at most 1024 bytes";
  std::vector<Field> fields;
  for (const char* name : {"A", "B", "C", "D", "E"}) fields.push_back({name, 'C', 220, 0});
  FileHandle h = Create("LONG.DBF", type, fields, static_cast<int16_t>(mode | kCreateReplacing));
  auto record = [](int n) {
    std::string image = " ";
    // The letters repeat every 26 bytes and start 7 letters further on with each record. As 512 is
    // not a multiple of 26, a block copied to the wrong place gives other letters, and no two of
    // the ten records are alike.
    for (int i = 0; i < 1100; ++i) image += static_cast<char>('A' + (n * 7 + i) % 26);
    return image;
  };
  for (int n = 1; n <= 10; ++n) Append(h, record(n));
  Close(h);
  // Reads forwards and then backwards, each time after a fresh open. A record of 1101 bytes
  // touches three or four blocks of 512, so a single read has to join a tail, one or two full
  // blocks and a head.
  for (const int step : {1, -1}) {
    h = Open("LONG.DBF", mode);
    for (int i = 0; i < 10; ++i) {
      const int n = step > 0 ? 1 + i : 10 - i;
      EXPECT_EQ(Read(h, n), record(n)) << n;
    }
    Close(h);
  }
}

// Record 4 is written, but a close with kCloseWithoutHeader leaves the count on disk at 3, so the
// next open does not see it. Tests that must leave a file's header alone rely on this mode.
TEST_P(RecordPaths, CloseModeTwoKeepsTheHeaderAsItWas) {
  const auto [type, mode] = GetParam();
  MakeStations("S.DBF", type, 3);
  FileHandle h = Open("S.DBF", mode);
  Append(h, StationRecord(4));
  Close(h, kCloseWithoutHeader);
  h = Open("S.DBF", mode);
  EXPECT_EQ(FileInfo(h).count, 3);
  Close(h);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RecordPaths,
                         ::testing::Values(Configuration{3, kOpenExisting | kBufferedAccess},
                                           Configuration{3, kOpenExisting},
                                           Configuration{2, kBufferedAccess},
                                           Configuration{2, kOpenExisting}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the name
                           // is put together from the type and the access mode, as in
                           // Type3Buffered.
                           return "Type" + std::to_string(info.param.type) +
                                  (info.param.mode & kBufferedAccess ? "Buffered" : "Unbuffered");
                         });

TEST_F(DataFileTest, ReadTakesTheIntegerPartAndRefusesNumbersOutsideTheFile) {
  MakeStations("S.DBF", 3, 10);
  FileHandle h = Open("S.DBF");
  EXPECT_EQ(Read(h, 5.9), StationRecord(5));
  EXPECT_EQ(Read(h, 10), StationRecord(10));
  // 0.9 has the integer part 0, and 11 is one past the last record. 4294967297 is 2^32 + 1 and
  // would turn into record 1 if it were cut to 32 bits before the check. 1e300 fits no integer
  // type, and NaN fails every ordered comparison, so a test written the wrong way round would let
  // it in.
  for (const RecordNumber r : {0.0, 0.9, -1.0, 11.0, 4294967297.0, 1e300, std::nan("")}) {
    std::string image = "untouched";
    StatusCode status = -1;
    engine().ReadRecord(h, status, r, image);
    EXPECT_EQ(status, kErroneousRecordNumber) << r;
    // A refused read must not clear or resize the caller's image.
    EXPECT_EQ(image, "untouched");
  }
  Close(h);
}

TEST_F(DataFileTest, WriteRefusesGapsAndImagesOfTheWrongLength) {
  MakeStations("S.DBF", 3, 10);
  FileHandle h = Open("S.DBF");
  StatusCode status = -1;
  // The next free number is 11, so writing 12 would leave a record between them that nobody wrote.
  RecordNumber r = 12;
  engine().WriteRecord(h, status, r, StationRecord(12));
  EXPECT_EQ(status, kErroneousRecordNumber);
  r = -1;
  engine().WriteRecord(h, status, r, StationRecord(12));
  EXPECT_EQ(status, kErroneousRecordNumber);
  r = 0;
  // This image lacks its first byte and has 27 bytes where 28 are needed. Number 0 asks for an
  // append, so the engine settles on 11 before it looks at the image.
  engine().WriteRecord(h, status, r, StationRecord(11).substr(1));
  EXPECT_EQ(status, kErroneousRecordLength);
  EXPECT_EQ(r, 11) << "the append number is given back before the length check";
  r = 3;
  engine().WriteRecord(h, status, r, StationRecord(3) + " ");
  EXPECT_EQ(status, kErroneousRecordLength);
  Close(h);
  // A new open reads the header and the record from disk: none of the four refused writes may have
  // raised the count or changed record 3.
  h = Open("S.DBF");
  EXPECT_EQ(FileInfo(h).count, 10);
  EXPECT_EQ(Read(h, 3), StationRecord(3));
  Close(h);
}

TEST_F(DataFileTest, FieldsByNumberAndByName) {
  MakeStations("S.DBF", 3, 2);
  FileHandle h = Open("S.DBF");
  const std::string image = Read(h, 2);
  // number and name are what the caller passes, found and found_name what must come back. A number
  // other than 0 decides alone and the name is ignored; with 0 the name is looked up, without
  // regard to case or blanks.
  struct Case {
    int16_t number;
    std::string name;
    StatusCode status;
    int16_t found;
    std::string found_name;
    std::string value;
  };
  const Case cases[] = {
      {2, "ignored", 0, 2, "FREQ", "  1002.0"},
      {4, "", 0, 4, "DAY", "20261222"},
      {0, " freq ", 0, 2, "FREQ", "  1002.0"},
      {0, "N a M e", 0, 1, "NAME", "STATION2  "},
      {0, "On", 0, 3, "ON", "F"},
      {0, " NAME     ", 0, 1, "NAME", "STATION2  "},
      {0, " NAME      ", kFieldNameError, 0, " NAME      ", ""},  // 11 bytes before the blanks go
      {0, "", kFieldNameError, 0, "", ""},
      {0, "FRE", kFieldNotFound, 0, "FRE", ""},
      {0, "FREQX", kFieldNotFound, 0, "FREQX", ""},
      {0, std::string("ON\0", 3), kFieldNotFound, 0, std::string("ON\0", 3),
       ""},  // the zero is no end
      {0, "DAYS", kFieldNotFound, 0, "DAYS", ""},
      {5, "x", kFieldNotFound, 5, "x", ""},
      {-1, "NAME", kFieldNotFound, -1, "NAME", ""},
  };
  // GetField gives number and name back through the same variables, so each case works on copies.
  // On a failure all three, value included, must be as they were before the call.
  for (const Case& c : cases) {
    int16_t number = c.number;
    std::string name = c.name;
    std::string value = "before";
    StatusCode status = -1;
    engine().GetField(h, status, number, name, value, image);
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(number, c.found) << c.name;
      EXPECT_EQ(name, c.found_name) << c.name;
      EXPECT_EQ(value, c.value) << c.name;
    } else {
      EXPECT_EQ(number, c.number);
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(value, "before");
    }
  }
  int16_t number = 1;
  std::string name, value;
  StatusCode status = -1;
  engine().GetField(h, status, number, name, value, image.substr(1));
  EXPECT_EQ(status, kErroneousRecordLength);
  Close(h);
}

// The last field number is that of the last descriptor however the list
// came to be: defined in this run, read at open (dBASE II headers are
// padded with zeros, and other writers pad dBASE III headers past the
// 0x0D), or counting up to the most fields a layout holds.
TEST_F(DataFileTest, FieldNumbersEndAtTheLastDescriptor) {
  // 128 one-byte fields, the most a dBASE III file can hold. The first 32 of them serve as the
  // fullest dBASE II file, where no unused descriptor follows the last.
  std::vector<Field> most;
  for (int i = 1; i <= 128; ++i) most.push_back({"F" + std::to_string(i), 'C', 1, 0});
  std::string padded = Dbf3(StationFields(3), {StationRecord(1)});
  // Puts 31 zeros after the 0x0D at byte 160 and raises the header length from 161 to 192 to
  // match. Without the second step the records would seem to start in the padding.
  padded.insert(32 + 4 * 32 + 1, 31, '\0');
  // Taken only now, since the insert above may have moved the string's storage.
  auto* h = reinterpret_cast<uint8_t*>(padded.data());
  PutU16(h + 8, static_cast<uint16_t>(GetU16(h + 8) + 31));
  struct Case {
    const char* what;
    int16_t type;
    std::vector<Field> fields;
    bool reopen;
    std::string bytes;  // another writer's file instead of one defined here
  };
  const Case cases[] = {
      {"defined, type 3", 3, StationFields(3), false, ""},
      {"defined, type 2", 2, StationFields(2), false, ""},
      {"reopened, type 3", 3, StationFields(3), true, ""},
      {"reopened, type 2", 2, StationFields(2), true, ""},
      {"128 fields defined", 3, most, false, ""},
      {"128 fields reopened", 3, most, true, ""},
      {"32 fields, type 2", 2, std::vector<Field>(most.begin(), most.begin() + 32), true, ""},
      {"header padded past the 0x0D", 3, StationFields(3), true, padded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHandle handle = 0;
    if (!c.bytes.empty()) {
      WriteBytes("N.DBF", c.bytes);
    } else {
      handle = Create("N.DBF", c.type, c.fields);
      if (c.reopen) Close(handle);
    }
    // The handle is 0 if the file was written as bytes or was closed for a reopen, as Close sets
    // it so. Otherwise the file is still open from its definition, and its field list is used as
    // defined in memory.
    if (handle == 0) handle = Open("N.DBF");
    const auto last = static_cast<int16_t>(c.fields.size());
    EXPECT_EQ(FileInfo(handle).fields, last);
    int record_length = 1;
    for (const Field& f : c.fields) record_length += f.length;
    const std::string image(record_length, 'x');
    // Asks for the first field, the last and one past it. A zero descriptor or padding taken for a
    // field would make the last call succeed or the field count too high.
    for (const int16_t asked : {int16_t{1}, last, static_cast<int16_t>(last + 1)}) {
      int16_t number = asked;
      std::string name, value;
      StatusCode status = -1;
      engine().GetField(handle, status, number, name, value, image);
      if (asked <= last) {
        EXPECT_EQ(status, 0) << asked;
        EXPECT_EQ(name, c.fields[asked - 1].name) << asked;
        EXPECT_EQ(value.size(), static_cast<size_t>(c.fields[asked - 1].length)) << asked;
      } else {
        EXPECT_EQ(status, kFieldNotFound) << asked;
      }
    }
    // Looking up the last name shows that a search by name reaches as far as a lookup by number.
    // The contents of the image do not matter here, only its length.
    int16_t number = 0;
    std::string name = c.fields.back().name, value;
    StatusCode status = -1;
    engine().GetField(handle, status, number, name, value, image);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, last);
    Close(handle);
  }
}

TEST_F(DataFileTest, ATenByteNameWithoutTerminatorIsFoundByName) {
  std::string bytes = Dbf3({{"FREQUENCYS", 'N', 7, 1}, {"ON", 'L', 1, 0}}, {"  7335.0T"});
  // With no zero at byte 10, a reader that looked for the end of the name would run on into this
  // byte and the type letter after it. The name has to end after ten bytes in any case.
  bytes[32 + 10] = '\xFB';  // the terminator byte of another writer
  WriteBytes("T.DBF", bytes);
  FileHandle h = Open("T.DBF");
  const std::string image = Read(h, 1);
  int16_t number = 1;
  std::string name, value;
  StatusCode status = -1;
  engine().GetField(h, status, number, name, value, image);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(name, "FREQUENCYS");
  // name still holds what the first call gave back, so this feeds the engine's own answer in as a
  // search key, at the full ten bytes.
  number = 0;
  engine().GetField(h, status, number, name, value, image);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(value, " 7335.0");
  Close(h);
}

// PutField works on the caller's image alone; the file changes only when WriteRecord is given that
// image. FREQ covers bytes 11 to 18, and everything around it must stay as read.
TEST_F(DataFileTest, PutFieldChangesOnlyTheImage) {
  MakeStations("S.DBF", 3, 1);
  FileHandle h = Open("S.DBF");
  std::string image = Read(h, 1);
  int16_t number = 0;
  std::string name = "freq";
  StatusCode status = -1;
  engine().PutField(h, status, number, name, "  7335.0", image);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(name, "FREQ");
  EXPECT_EQ(image, " STATION1    7335.0T20261222");

  const std::string before = image;
  // One value has 9 bytes and the other 7, for a field of 8. Neither is cut or padded to fit: the
  // caller must pass the exact width.
  for (const std::string& value : {std::string("   7335.0"), std::string(" 7335.0")}) {
    number = 2;
    engine().PutField(h, status, number, name, value, image);
    EXPECT_EQ(status, kFieldLengthError);
    EXPECT_EQ(image, before);
  }
  std::string short_image = image.substr(2);
  engine().PutField(h, status, number, name, "  7335.0", short_image);
  EXPECT_EQ(status, kErroneousRecordLength);
  EXPECT_EQ(Read(h, 1), StationRecord(1)) << "the file is not touched";
  Close(h);
}

TEST_F(DataFileTest, FieldInfoAndDescribeFields) {
  // Another writer: a lower-case type letter, offsets in descriptor bytes
  // 12-13 that are not ours, and a memo marker in the version byte.
  std::string bytes = Dbf3({{"CALL", 'c', 6, 0}, {"KHZ", 'N', 7, 2}, {"NOTE", 'M', 10, 0}},
                           {" WWV     10.00         1"}, 0x83);
  // Spoils the offset bytes of all three descriptors. Field positions must come from adding up the
  // lengths, or the values read at the end of this test would come from the wrong place.
  bytes[32 + 12] = 0x55;
  bytes[64 + 12] = 0x7F;
  bytes[64 + 13] = 0x7F;
  bytes[96 + 12] = 0x00;
  WriteBytes("OTHER.DBF", bytes);
  FileHandle h = Open("other.dbf");
  const Info info = FileInfo(h);
  EXPECT_EQ(info.memo, 1);
  EXPECT_EQ(info.fields, 3);
  EXPECT_EQ(info.record_length, 24);
  EXPECT_EQ(info.date, "02/01/26");

  int16_t number = 0;
  std::string name = "khz", type;
  int16_t length = -1, decimals = -1;
  StatusCode status = -1;
  engine().GetFieldInfo(h, status, number, name, type, length, decimals);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(name, "KHZ");
  EXPECT_EQ(type, "N");
  EXPECT_EQ(length, 7);
  EXPECT_EQ(decimals, 2);
  number = 1;
  engine().GetFieldInfo(h, status, number, name, type, length, decimals);
  EXPECT_EQ(type, "c") << "the type letter as stored";
  number = 4;
  engine().GetFieldInfo(h, status, number, name, type, length, decimals);
  EXPECT_EQ(status, kFieldNotFound);

  std::vector<FieldDescriptor> fields;
  ASSERT_EQ(engine().DescribeFields(h, fields), 0);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "CALL");
  // DescribeFields gives the letter in upper case, while GetFieldInfo above hands back the stored
  // 'c'. Code that compares type letters can rely only on the first.
  EXPECT_EQ(fields[0].type, 'C');
  // Offsets count from the deletion flag at byte 0: CALL starts at 1, KHZ at 1 + 6 = 7 and NOTE at
  // 7 + 7 = 14, which with its 10 bytes makes the record length of 24.
  EXPECT_EQ(fields[0].offset, 1);
  EXPECT_EQ(fields[1].offset, 7);
  EXPECT_EQ(fields[1].decimals, 2);
  EXPECT_EQ(fields[2].type, 'M');
  EXPECT_EQ(fields[2].offset, 14);

  const std::string image = Read(h, 1);
  number = 2;
  std::string value;
  engine().GetField(h, status, number, name, value, image);
  EXPECT_EQ(value, "  10.00");
  Close(h);
}

TEST_F(DataFileTest, LastUpdateDate) {
  struct Case {
    uint8_t year, month, day;
    const char* text;
  };
  // The year byte counts from 1900 and only its last two digits are shown: 105 gives 05, 100 gives
  // 00 and 255 gives 55. Month and day are shown as they stand, even 0 or 31, and a file with such
  // a date still opens.
  const Case cases[] = {{126, 12, 22, "12/22/26"}, {105, 1, 9, "01/09/05"},
                        {99, 7, 4, "07/04/99"},    {100, 1, 1, "01/01/00"},
                        {0, 0, 0, "00/00/00"},     {255, 31, 31, "31/31/55"}};
  for (const Case& c : cases) {
    std::string bytes = Dbf3({{"A", 'C', 1, 0}}, {});
    bytes[1] = static_cast<char>(c.year);
    bytes[2] = static_cast<char>(c.month);
    bytes[3] = static_cast<char>(c.day);
    WriteBytes("D.DBF", bytes);
    FileHandle h = Open("D.DBF");
    EXPECT_EQ(FileInfo(h).date, c.text);
    Close(h);
  }
}

TEST_F(DataFileTest, HeaderChecksAtOpen) {
  const std::vector<Field> fields = {{"CALL", 'C', 6, 0}, {"KHZ", 'N', 5, 0}};
  const std::vector<std::string> records = {" WWV   10000", " CHU    3330"};
  // Two records of 1 + 6 + 5 = 12 bytes after a header of 32 + 2 * 32 + 1 = 97, so the sound file
  // has 122 bytes with its end byte.
  const std::string good = Dbf3(fields, records);
  // Returns a copy of the sound file with a few bytes changed from at on, so that a case has one
  // thing wrong and its refusal can be traced to that.
  auto with = [&](int at, std::vector<uint8_t> values) {
    std::string bytes = good;
    for (size_t i = 0; i < values.size(); ++i) bytes[at + i] = static_cast<char>(values[i]);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    StatusCode status;
  };
  // Lengths are stored low byte first: {0x01, 0x10} is 4097 and {0x23, 0x10} is 4131, more than
  // the 32 + 128 * 32 + 1 = 4129 of the longest field list. A header length of 96 leaves out the
  // end marker, which lies at byte 96. Dropping one byte takes only the end byte and the file
  // still opens; dropping two cuts into the last record.
  const Case cases[] = {
      {"as written", good, 0},
      {"memo marker", with(0, {0x83}), 0},
      {"bit 4 ignored", with(0, {0x13}), 0},
      {"lower-case type", with(32 + 11, {'n'}), 0},
      {"no end byte", good.substr(0, good.size() - 1), 0},
      {"version 0x8B", with(0, {0x8B}), kNotDataFile},
      {"version 0x30", with(0, {0x30}), kNotDataFile},
      {"version 4", with(0, {0x04}), kNotDataFile},
      {"empty file", "", kNotDataFile},
      {"header cut short", good.substr(0, 20), kNotDataFile},
      {"descriptors cut short", good.substr(0, 60), kNotDataFile},
      {"last record cut short", good.substr(0, good.size() - 2), kNotDataFile},
      {"count beyond the file", with(4, {3}), kNotDataFile},
      {"count far beyond the file", with(4, {0xFF, 0xFF, 0xFF, 0xFF}), kNotDataFile},
      {"lengths plus one differ", with(10, {13}), kNotDataFile},
      {"header length 32", with(8, {32, 0}), kNotDataFile},
      {"header length 4131", with(8, {0x23, 0x10}), kNotDataFile},
      {"end marker beyond the header length", with(8, {96, 0}), kNotDataFile},
      {"record length 4097", with(10, {0x01, 0x10}), kNotDataFile},
      {"type letter X", with(64 + 11, {'X'}), kNotDataFile},
      {"type letter zero", with(64 + 11, {0}), kNotDataFile},
      {"end marker missing", with(96, {0}), kNotDataFile},
  };
  for (const Case& c : cases) {
    WriteBytes("H.DBF", c.bytes);
    SCOPED_TRACE(c.what);
    FileHandle h = Open("H.DBF", kOpenExisting | kBufferedAccess, c.status);
    if (c.status == 0) {
      // Reading record 2 as well shows that the accepted variants got the right header and record
      // lengths, not just a handle.
      EXPECT_GT(h, 0) << c.what;
      EXPECT_EQ(Read(h, 2), " CHU    3330") << c.what;
      Close(h);
    } else {
      EXPECT_EQ(h, 0) << c.what;
    }
  }
  // Every failed open gave its slot and header image back.
  FileHandle h = Open("H.DBF", kOpenExisting, kNotDataFile);
  WriteBytes("H.DBF", good);
  h = Open("H.DBF");
  // Handle 1 is the first slot. Had one of the refused opens kept its slot, the sound file would
  // have got a higher number.
  EXPECT_EQ(h, 1);
  Close(h);
}

// Damaged headers, made by changing a few random bytes of sound ones, are
// refused or opened; every file that opens reads and describes within its
// bounds (the sanitizer build watches the reads).
TEST_F(DataFileTest, RandomlyDamagedHeadersNeverLeadOutsideTheFile) {
  // The seed is fixed, so the same bytes are damaged in each run and a failing round can be
  // repeated.
  std::mt19937 random(20261222);
  for (const int16_t type : {int16_t{3}, int16_t{2}}) {
    MakeStations("GOOD.DBF", type, 3);
    const std::string good = FileBytes("GOOD.DBF");
    const size_t header = type == 3 ? 161 : 521;
    for (int round = 0; round < 400; ++round) {
      std::string bytes = good;
      // Changes one to four bytes, all of them inside the header, so the records themselves stay
      // sound. The same place may be hit twice.
      for (int k = 0, changes = 1 + round % 4; k < changes; ++k) {
        bytes[random() % header] = static_cast<char>(random() % 256);
      }
      WriteBytes("BAD.DBF", bytes);
      FileHandle h = 0;
      StatusCode status = -1;
      int16_t file_type = 0;
      engine().OpenDataFile(h, status, Path("BAD.DBF"), file_type, kOpenExisting | kBufferedAccess);
      // Damage has to end in one of two ways, a file that opens or kNotDataFile. Any other status
      // would mean that a bad length or count got past the header checks and failed further on.
      ASSERT_TRUE(status == 0 || status == kNotDataFile) << status;
      if (status != 0) {
        ASSERT_EQ(h, 0);
        continue;
      }
      const Info info = FileInfo(h);
      std::vector<FieldDescriptor> fields;
      ASSERT_EQ(engine().DescribeFields(h, fields), 0);
      ASSERT_EQ(fields.size(), static_cast<size_t>(info.fields));
      // Stops after four records, so a damaged count that still passed the checks does not make a
      // round long. Each record within the count must be readable, and each field must have the
      // length its description gives.
      for (RecordNumber r = 1; r <= std::min(info.count, 4.0); ++r) {
        std::string image;
        engine().ReadRecord(h, status, r, image);
        ASSERT_EQ(status, 0);
        for (int16_t f = 1; f <= info.fields; ++f) {
          int16_t number = f;
          std::string name, value;
          engine().GetField(h, status, number, name, value, image);
          ASSERT_EQ(status, 0);
          ASSERT_EQ(value.size(), fields[f - 1].length);
        }
      }
      engine().CloseDataFile(h, status, kCloseWithoutHeader);
      ASSERT_EQ(status, 0);
    }
  }
}

TEST_F(DataFileTest, DbaseTwoHeaderChecks) {
  FileHandle h = Create("T2.DBF", 2, {{"A", 'C', 3, 0}});
  Append(h, " abc");
  Close(h);
  const std::string good = FileBytes("T2.DBF");
  struct Case {
    const char* what;
    std::string bytes;
    StatusCode status;
  };
  auto with = [&](int at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // The header takes 521 bytes even for this single field, so 520 is one short. The field's
  // descriptor fills bytes 8 to 23, which puts its type letter at 19 and the end marker at 24. D
  // is a type that dBASE II does not have.
  const Case cases[] = {
      {"as written", good, 0},
      {"fixed header cut short", good.substr(0, 520), kNotDataFile},
      {"type D", with(8 + 11, 'D'), kNotDataFile},
      {"record length 1025", with(7, 4), kNotDataFile},
      {"end marker missing", with(24, 0), kNotDataFile},
  };
  for (const Case& c : cases) {
    WriteBytes("T2.DBF", c.bytes);
    h = Open("T2.DBF", kOpenExisting, c.status);
    if (c.status == 0) {
      EXPECT_EQ(Read(h, 1), " abc");
      Close(h);
    } else {
      EXPECT_EQ(h, 0) << c.what;
    }
  }
}

TEST_F(DataFileTest, OpenAndCreateVariants) {
  StatusCode status = -1;
  int16_t type = 3;
  FileHandle h = -7;
  // A missing file is found out only after a slot was taken, and such a failure sets the handle to
  // 0. The checks further down come before that point and leave the -7 in place.
  engine().OpenDataFile(h, status, Path("MISSING"), type, kOpenExisting);
  EXPECT_EQ(status, kFileNotFound);
  EXPECT_EQ(h, 0);
  h = -7;
  engine().OpenDataFile(h, status, Path("NODIR/X.DBF"), type, kOpenExisting);
  EXPECT_EQ(status, kPathNotFound);
  EXPECT_EQ(h, 0);

  // Failures before a slot is taken leave the handle variable alone.
  for (const int16_t mode : {-1, 8, 9}) {
    h = -7;
    engine().OpenDataFile(h, status, Path("S"), type, mode);
    EXPECT_EQ(status, kErroneousMode);
    EXPECT_EQ(h, -7);
  }
  h = -7;
  engine().OpenDataFile(h, status, "", type, kOpenExisting);
  EXPECT_EQ(status, kFileNameError);
  EXPECT_EQ(h, -7);
  // Only 2 and 3 can be created. The loop value is copied to type first because the engine takes
  // that argument by reference.
  for (const int16_t bad : {0, 1, 4, -3}) {
    type = bad;
    engine().OpenDataFile(h, status, Path("S"), type, kCreateReplacing);
    EXPECT_EQ(status, kErroneousFileType);
    EXPECT_EQ(h, -7);
  }

  MakeStations("S.DBF", 3, 5);
  const std::string five = FileBytes("S.DBF");
  type = 3;
  // The name "s" stands for S.DBF: the name rule puts it in upper case and adds the extension. As
  // that file is there, kCreateNew must fail without touching it.
  engine().OpenDataFile(h, status, Path("s"), type, kCreateNew);
  EXPECT_EQ(status, kFileExists);
  EXPECT_EQ(h, -7);
  EXPECT_EQ(FileBytes("S.DBF"), five);

  // kCreateOver writes over the old bytes; the close cuts after the records.
  type = 3;
  engine().OpenDataFile(h, status, Path("S"), type, kCreateOver);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(FileBytes("S.DBF"), five) << "nothing is written at creation";
  engine().DefineField(h, status, "CALL", "C", 3, 0);
  engine().EndDefinition(h, status);
  ASSERT_EQ(status, 0);
  std::string bytes = FileBytes("S.DBF");
  // The new header has 32 + 32 + 1 = 65 bytes, so the end byte goes to byte 65. The rest of the
  // old 302 bytes stays behind it until the close cuts the file.
  ASSERT_EQ(bytes.size(), five.size());
  EXPECT_EQ(bytes[65], '\x1A');
  EXPECT_EQ(bytes.substr(66), five.substr(66));
  Append(h, " WWV");
  Close(h);
  bytes = FileBytes("S.DBF");
  EXPECT_EQ(bytes.size(), 65u + 4 + 1);
  EXPECT_EQ(bytes.substr(65), " WWV\x1A");

  // kCreateReplacing starts from an empty file; kCreateNew makes a new one.
  type = 2;
  engine().OpenDataFile(h, status, Path("s.dbf"), type, kCreateReplacing);
  ASSERT_EQ(status, 0);
  // Unlike kCreateOver, this mode empties the old file at the open itself, before a field is
  // defined.
  EXPECT_EQ(FileBytes("S.DBF"), "");
  Close(h);
  EXPECT_EQ(FileBytes("S.DBF"), "") << "a file closed while defining stays empty";
  type = 3;
  engine().OpenDataFile(h, status, Path("fresh"), type, kCreateNew);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "FRESH.DBF"));
  Close(h);
}

// Walks through the state between creation and EndDefinition. File and field information already
// work on the fields given so far, the record and field value calls are refused, and afterwards it
// is the definition calls that are refused.
TEST_F(DataFileTest, FileBeingDefined) {
  FileHandle h = 0;
  StatusCode status = -1;
  int16_t type = 3;
  engine().OpenDataFile(h, status, Path("DEF"), type, kCreateReplacing);
  ASSERT_EQ(status, 0);
  engine().DefineField(h, status, "CALL", "C", 6, 0);
  ASSERT_EQ(status, 0);

  Info info = FileInfo(h);
  EXPECT_EQ(info.fields, 1);
  EXPECT_EQ(info.count, 0);
  EXPECT_EQ(info.date, "12/22/26");
  int16_t number = 1, length = 0, decimals = 0;
  std::string name, letter;
  engine().GetFieldInfo(h, status, number, name, letter, length, decimals);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(name, "CALL");
  number = 2;
  engine().GetFieldInfo(h, status, number, name, letter, length, decimals);
  EXPECT_EQ(status, kFieldNotFound);

  // Seven bytes, the right length for a flag and CALL, so the refusals below come from the state
  // of the file and not from a wrong image.
  std::string image = "       ";
  RecordNumber r = 0;
  engine().ReadRecord(h, status, 1, image);
  EXPECT_EQ(status, kImproperFileState);
  engine().WriteRecord(h, status, r, image);
  EXPECT_EQ(status, kImproperFileState);
  number = 1;
  std::string value = "WWV   ";
  engine().GetField(h, status, number, name, value, image);
  EXPECT_EQ(status, kImproperFileState);
  engine().PutField(h, status, number, name, value, image);
  EXPECT_EQ(status, kImproperFileState);
  std::vector<FieldDescriptor> fields;
  EXPECT_EQ(engine().DescribeFields(h, fields), kImproperFileState);

  engine().EndDefinition(h, status);
  EXPECT_EQ(status, 0);
  engine().EndDefinition(h, status);
  EXPECT_EQ(status, kImproperFileState);
  engine().DefineField(h, status, "MORE", "C", 1, 0);
  EXPECT_EQ(status, kImproperFileState);
  Close(h);
}

TEST_F(DataFileTest, DefineFieldChecks) {
  struct Case {
    int16_t type;
    std::string name;
    std::string letter;
    int16_t length;
    int16_t decimals;
    StatusCode status;
  };
  // A numeric field of 8 takes 6 decimals but not 7, and one of 19 takes 15 but not 16. Names have
  // 1 to 10 letters, digits or underscores and start with a letter. C runs from 1 to 254 bytes and
  // N from 1 to 19, while L, D and M are refused at the lengths tried here other than 1, 8 and 10.
  const Case cases[] = {
      {3, "CALL", "C", 254, 0, 0},
      {3, "call_2", "c", 1, 0, 0},
      {3, "ABCDEFGHIJ", "N", 19, 15, 0},
      {3, "F", "N", 8, 6, 0},
      {3, "F", "N", 8, 7, kTooManyDecimals},
      {3, "F", "N", 19, 16, kTooManyDecimals},
      {3, "F", "N", 5, -1, kTooManyDecimals},
      {3, "F", "C", 5, 1, kTooManyDecimals},
      {3, "F", "L", 1, 1, kTooManyDecimals},
      {3, "F", "D", 8, 0, 0},
      {3, "F", "M", 10, 0, 0},
      {3, "ABCDEFGHIJK", "C", 1, 0, kFieldNameError},
      {3, "", "C", 1, 0, kFieldNameError},
      {3, "1ST", "C", 1, 0, kFieldNameError},
      {3, "A B", "C", 1, 0, kFieldNameError},
      {3, "_A", "C", 1, 0, kFieldNameError},
      {3, "A-B", "C", 1, 0, kFieldNameError},
      {3, "F", "X", 1, 0, kFieldNotValidForFileType},
      {3, "F", "", 1, 0, kFieldNotValidForFileType},
      {3, "F", "CN", 1, 0, kFieldNotValidForFileType},
      {2, "F", "D", 8, 0, kFieldNotValidForFileType},
      {2, "F", "M", 10, 0, kFieldNotValidForFileType},
      {2, "F", "L", 1, 0, 0},
      {3, "F", "C", 0, 0, kFieldLengthError},
      {3, "F", "C", 255, 0, kFieldLengthError},
      {3, "F", "C", -1, 0, kFieldLengthError},
      {3, "F", "N", 20, 0, kFieldLengthError},
      {3, "F", "N", 0, 0, kFieldLengthError},
      {3, "F", "L", 2, 0, kFieldLengthError},
      {3, "F", "D", 7, 0, kFieldLengthError},
      {3, "F", "M", 9, 0, kFieldLengthError},
  };
  for (const Case& c : cases) {
    FileHandle h = 0;
    StatusCode status = -1;
    int16_t type = c.type;
    // A new file for each case: most cases use the name F, which a second definition in the same
    // file would find taken.
    engine().OpenDataFile(h, status, Path("F"), type, kCreateReplacing);
    ASSERT_EQ(status, 0);
    engine().DefineField(h, status, c.name, c.letter, c.length, c.decimals);
    EXPECT_EQ(status, c.status) << c.name << " " << c.letter << c.length << "." << c.decimals;
    // A refused field must leave no trace in the list, so the count is still 0. The close that
    // follows also shows that a file can be given up while it is being defined.
    Info info = FileInfo(h);
    EXPECT_EQ(info.fields, c.status == 0 ? 1 : 0) << c.name;
    Close(h);
  }
}

TEST_F(DataFileTest, FieldListLimits) {
  struct Case {
    int16_t type;
    int max_fields;
    int max_record_length;
  };
  for (const Case& c : {Case{3, 128, 4096}, Case{2, 32, 1024}}) {
    FileHandle h = 0;
    StatusCode status = -1;
    int16_t type = c.type;
    engine().OpenDataFile(h, status, Path("L"), type, kCreateReplacing);
    // Ending an empty definition is refused but does not end it: the fields below still go into
    // the same file.
    engine().EndDefinition(h, status);
    EXPECT_EQ(status, kNoFieldsDefined);
    for (int i = 1; i <= c.max_fields; ++i) {
      engine().DefineField(h, status, "F" + std::to_string(i), "C", 1, 0);
      ASSERT_EQ(status, 0) << i;
    }
    // One field too many is refused, and the definition can still be completed with those already
    // taken.
    engine().DefineField(h, status, "ONEMORE", "C", 1, 0);
    EXPECT_EQ(status, kTooManyFields);
    engine().EndDefinition(h, status);
    ASSERT_EQ(status, 0);
    Close(h);
    h = Open("L.DBF");
    EXPECT_EQ(FileInfo(h).fields, c.max_fields);
    Close(h);

    // Record length: 1 + the field lengths.
    engine().OpenDataFile(h, status, Path("L"), type, kCreateReplacing);
    // used is the record length so far, from 1 for the deletion flag. For 4096 the loop adds 16
    // fields of 254 and stops at 4065, leaving rest = 31; for 1024 it adds 4 and stops at 1017,
    // leaving 7. A last field of rest + 1 must fail, and one of rest fills the record exactly.
    int used = 1;
    for (int i = 1; used + 254 <= c.max_record_length; ++i, used += 254) {
      engine().DefineField(h, status, "F" + std::to_string(i), "C", 254, 0);
      ASSERT_EQ(status, 0);
    }
    const int16_t rest = static_cast<int16_t>(c.max_record_length - used);
    engine().DefineField(h, status, "LAST", "C", static_cast<int16_t>(rest + 1), 0);
    EXPECT_EQ(status, kRecordTooLong);
    engine().DefineField(h, status, "LAST", "C", rest, 0);
    EXPECT_EQ(status, 0);
    // The record is full, so even one byte more would be too long. That kFieldNameUsed comes back
    // shows that the name is checked first, and without regard to case.
    engine().DefineField(h, status, "last", "C", 1, 0);
    EXPECT_EQ(status, kFieldNameUsed);
    engine().EndDefinition(h, status);
    EXPECT_EQ(status, 0);
    Append(h, std::string(c.max_record_length, 'x'));
    Close(h);
    h = Open("L.DBF");
    EXPECT_EQ(FileInfo(h).record_length, c.max_record_length);
    EXPECT_EQ(Read(h, 1), std::string(c.max_record_length, 'x'));
    Close(h);
  }
}

TEST_F(DataFileTest, HandleChecks) {
  MakeStations("S.DBF", 3, 1);
  FileHandle data = Open("S.DBF");
  FileHandle index = 0;
  StatusCode status = -1;
  int16_t index_type = 3, unique = kFalse, key_length = 10;
  std::string expression = "NAME", key_type = "C";
  engine().OpenIndex(index, status, Path("S.NDX"), index_type, unique, expression, key_length,
                     key_type, kCreateReplacing);
  ASSERT_EQ(status, 0);

  const std::string image = Read(data, 1);
  // Read from the pool itself, so that the number one past the last slot stays right if the
  // default slot count changes.
  const int16_t slots = engine().pool().slot_count();
  // Covers zero, a negative number, one past the last slot, a slot not in use, and the handle of
  // an open index, which is a live slot of the wrong kind.
  for (const FileHandle bad :
       {FileHandle{0}, FileHandle{-1}, FileHandle(slots + 1), FileHandle(index + 1), index}) {
    int16_t type = 0, memo = 0, count16 = 0, length = 0, number = 1;
    RecordNumber count = 0, r = 1;
    std::string text = image, name, letter, value;
    engine().GetFileInfo(bad, status, type, memo, count, count16, length, text);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    engine().GetFieldInfo(bad, status, number, name, letter, length, count16);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    engine().ReadRecord(bad, status, r, text);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    engine().WriteRecord(bad, status, r, image);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    engine().GetField(bad, status, number, name, value, image);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    engine().PutField(bad, status, number, name, value, text);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    engine().DefineField(bad, status, "X", "C", 1, 0);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    engine().EndDefinition(bad, status);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    std::vector<FieldDescriptor> fields;
    EXPECT_EQ(engine().DescribeFields(bad, fields), kInvalidHandle) << bad;
    // A copy, because a close that works sets its handle to 0. A refused one must leave it alone,
    // and must not close the index either: the CloseIndex below still succeeds.
    FileHandle handle = bad;
    engine().CloseDataFile(handle, status, kCloseStopOnHeaderFailure);
    EXPECT_EQ(status, kInvalidHandle) << bad;
    EXPECT_EQ(handle, bad);
  }
  // Keeps the number, since Close sets data to 0. A number that was good a moment ago must be
  // refused like one that was never given out.
  const FileHandle closed = data;
  Close(data);
  engine().CloseIndex(index, status);
  EXPECT_EQ(status, 0);
  std::string text;
  engine().ReadRecord(closed, status, 1, text);
  EXPECT_EQ(status, kInvalidHandle) << "a closed handle";
}

TEST_F(DataFileTest, NoFreeSlot) {
  MakeStations("S.DBF", 3, 1);
  // MakeStations has already built an engine with the default settings. It has to go before the
  // new value of DBFILES can take effect.
  engine_.reset();
  system_->SetEnvironment("DBFILES", "8");  // 3 slots
  std::vector<FileHandle> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(Open("S.DBF", kOpenExisting));
  FileHandle h = -7;
  StatusCode status = -1;
  int16_t type = 0;
  engine().OpenDataFile(h, status, Path("S.DBF"), type, kOpenExisting);
  EXPECT_EQ(status, kTooManyOpenFiles);
  // Running out of slots comes before one is taken, so the handle variable keeps its -7. In the
  // next test the open fails later, for lack of pool, and gives 0.
  EXPECT_EQ(h, -7);
  for (FileHandle& handle : handles) Close(handle);
}

TEST_F(DataFileTest, SmallPoolHoldsOneHeaderImage) {
  MakeStations("S.DBF", 3, 30);
  engine_.reset();
  system_->SetEnvironment("DBPOOL", "4");  // 8 KB, 16 blocks
  FileHandle first = Open("S.DBF");
  // What the header image leaves of the 16 blocks must still be enough to read records through.
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(Read(first, n), StationRecord(n));
  FileHandle second = Open("S.DBF", kOpenExisting | kBufferedAccess, kPoolSegmentsDepleted);
  EXPECT_EQ(second, 0);
  // The close gives the header's blocks back to the pool, which is what lets the second open
  // succeed.
  Close(first);
  second = Open("S.DBF");
  EXPECT_EQ(Read(second, 30), StationRecord(30));
  Close(second);
}

TEST_F(DataFileTest, BufferedRecordsReachTheDiskAtClose) {
  MakeStations("S.DBF", 3, 2);
  FileHandle h = Open("S.DBF", kOpenExisting | kBufferedAccess);
  // Counted after the open, so that only writes caused by the two record calls would show. Both an
  // append and a change to an old record have to stay in the cache.
  const int writes = system_->write_calls();
  Append(h, StationRecord(3));
  RecordNumber r = 1;
  StatusCode status = -1;
  engine().WriteRecord(h, status, r, StationRecord(9));
  EXPECT_EQ(system_->write_calls(), writes);
  Close(h);
  h = Open("S.DBF");
  EXPECT_EQ(Read(h, 1), StationRecord(9));
  EXPECT_EQ(Read(h, 3), StationRecord(3));
  Close(h);
}

// FlushFile leaves on disk what a close would, and the file open: the
// records, the count and the date are there for any other reader at once.
TEST_F(DataFileTest, FlushFileWritesRecordsAndHeaderWithoutClosing) {
  for (const int16_t type : {3, 2}) {
    SCOPED_TRACE(type);
    MakeStations("S.DBF", type, 2);
    const std::string made = FileBytes("S.DBF");
    // Moves the day on, so that the date the second engine finds can come only from the flush.
    system_->SetToday(console::Date{2027, 3, 9});
    FileHandle h = Open("S.DBF", kOpenExisting | kBufferedAccess);
    Append(h, StationRecord(3));
    RecordNumber r = 1;
    StatusCode status = -1;
    engine().WriteRecord(h, status, r, StationRecord(9));
    ASSERT_EQ(FileBytes("S.DBF"), made) << "buffered: nothing written yet";
    engine().FlushFile(h, status);
    EXPECT_EQ(status, 0);
    const std::string flushed = FileBytes("S.DBF");

    // Another engine reads it all while the file is still open here.
    TableEngine other(*system_);
    FileHandle o = 0;
    int16_t file_type = 0;
    other.OpenDataFile(o, status, Path("S.DBF"), file_type, kOpenExisting);
    ASSERT_EQ(status, 0);
    int16_t memo = 0, fields = 0, record_length = 0;
    RecordNumber count = 0;
    std::string date;
    other.GetFileInfo(o, status, file_type, memo, count, fields, record_length, date);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(date, "03/09/27");
    std::string image;
    other.ReadRecord(o, status, 1, image);
    EXPECT_EQ(image, StationRecord(9));
    other.ReadRecord(o, status, 3, image);
    EXPECT_EQ(image, StationRecord(3));
    // Closed without writing the header, so that the second engine leaves the flushed bytes as
    // they are for the comparison below.
    other.CloseDataFile(o, status, kCloseWithoutHeader);

    // The handle still works, and a close after the flush changes nothing.
    EXPECT_EQ(Read(h, 3), StationRecord(3));
    Close(h);
    EXPECT_EQ(FileBytes("S.DBF"), flushed);
    // Back to the day from SetUp, so that the next pass again makes its file on an earlier date
    // than the one the flush writes.
    system_->SetToday(console::Date{2026, 12, 22});
  }
}

TEST_F(DataFileTest, FlushFileThatFailsKeepsTheRecordForTheNextTry) {
  MakeStations("S.DBF", 3, 2);
  FileHandle h = Open("S.DBF", kOpenExisting | kBufferedAccess);
  RecordNumber r = 2;
  StatusCode status = -1;
  engine().WriteRecord(h, status, r, StationRecord(7));
  // Three failures in a row, each with its own error number handed back as it came. The changed
  // record must stay marked as unwritten through all of them, or the fourth flush would report 0
  // without writing it.
  for (const int error : {29, 19, 5}) {
    system_->FailWrite(1, error);
    engine().FlushFile(h, status);
    EXPECT_EQ(status, error);
  }
  engine().FlushFile(h, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(FileBytes("S.DBF").find(StationRecord(7)), std::string::npos);
  Close(h);

  // Handles that are not open data files or indexes.
  for (const FileHandle bad : {FileHandle{0}, FileHandle{-1}, h, FileHandle{999}}) {
    engine().FlushFile(bad, status);
    EXPECT_EQ(status, kInvalidHandle) << bad;
  }
  // A file whose field list is still being defined has nothing to flush.
  int16_t type = 3;
  engine().OpenDataFile(h, status, Path("NEW.DBF"), type, kCreateReplacing);
  ASSERT_EQ(status, 0);
  engine().FlushFile(h, status);
  EXPECT_EQ(status, kImproperFileState);
  Close(h);
}

TEST_F(DataFileTest, BufferedReadsGoToTheDiskOncePerBlock) {
  MakeStations("S.DBF", 3, 20);  // records 1-12 lie in block 0
  struct Case {
    int16_t mode;
    int reads;
  };
  // Buffered, the three reads cost one transfer, because record 12 ends at byte 496 of block 0.
  // Unbuffered, each read goes to the file, even the repeated one.
  for (const Case c : {Case{kOpenExisting | kBufferedAccess, 1}, Case{kOpenExisting, 3}}) {
    FileHandle h = Open("S.DBF", c.mode);
    const int before = system_->read_calls();
    EXPECT_EQ(Read(h, 1), StationRecord(1));
    EXPECT_EQ(Read(h, 1), StationRecord(1));
    EXPECT_EQ(Read(h, 12), StationRecord(12));
    EXPECT_EQ(system_->read_calls() - before, c.reads) << c.mode;
    Close(h);
  }
}

// Records read in record order are read from the file in runs of blocks;
// in a pool with fewer free blocks than a run, a record read out of order
// reads its own blocks only, in one transfer when it spans two.
TEST_F(DataFileTest, RecordsReadInOrderAreReadInRuns) {
  // Set before MakeStations, which builds the engine. With the default pool an out-of-order read
  // would go on past its own blocks and the counts below would differ.
  system_->SetEnvironment("DBPOOL", "64");
  MakeStations("S.DBF", 3, 1000);  // 161 + 28000 bytes: blocks 0-55
  FileHandle h = Open("S.DBF");
  int before = system_->read_calls();
  for (int n = 1; n <= 1000; ++n) ASSERT_EQ(Read(h, n), StationRecord(n)) << n;
  // Blocks 0-30 (a quarter of the pool's cache), then 31-55 (up to the last
  // record).
  EXPECT_EQ(system_->read_calls() - before, 2);
  Close(h);

  h = Open("S.DBF");
  before = system_->read_calls();
  // Record n starts at byte 161 + 28 * (n - 1). Record 500 starts at 14133, in block 27; record 31
  // covers 1001 to 1028 and so crosses from block 1 to block 2, which come in together.
  EXPECT_EQ(Read(h, 500), StationRecord(500));  // block 27
  EXPECT_EQ(Read(h, 31), StationRecord(31));    // blocks 1 and 2
  EXPECT_EQ(system_->read_calls() - before, 2);
  EXPECT_EQ(Read(h, 51), StationRecord(51));  // block 3
  EXPECT_EQ(system_->read_calls() - before, 3);
  // From record 51 on in order: record 68 (blocks 3 and 4) reads a run
  // that holds the blocks up to record 86 (blocks 4 and 5) and beyond.
  for (int n = 52; n <= 86; ++n) ASSERT_EQ(Read(h, n), StationRecord(n)) << n;
  // One transfer for 35 records: those up to 67 end in block 3, already cached, and record 68
  // brings in the rest.
  EXPECT_EQ(system_->read_calls() - before, 4);
  Close(h);
}

// In a pool sized for the job, with room for whole runs, a record read out
// of order reads on to the end of the file (up to the first block cached),
// so the file comes in with a few large reads.
TEST_F(DataFileTest, RecordReadOutOfOrderReadsOnWhileThePoolHasRoom) {
  MakeStations("S.DBF", 3, 1000);  // blocks 0-55
  FileHandle h = Open("S.DBF");
  const int before = system_->read_calls();
  EXPECT_EQ(Read(h, 500), StationRecord(500));  // block 27, and 28-55 with it
  // Records 1000 and 600 lie in blocks 54 to 55 and block 33, which came in with record 500.
  EXPECT_EQ(Read(h, 1000), StationRecord(1000));
  EXPECT_EQ(Read(h, 600), StationRecord(600));
  EXPECT_EQ(system_->read_calls() - before, 1);
  // The read stops at block 26 because block 27 is cached: a block already in memory, perhaps
  // changed, is not read over.
  EXPECT_EQ(Read(h, 30), StationRecord(30));  // block 1, and 2-26
  EXPECT_EQ(system_->read_calls() - before, 2);
  for (int n = 1000; n >= 1; n -= 7) ASSERT_EQ(Read(h, n), StationRecord(n)) << n;
  EXPECT_EQ(system_->read_calls() - before, 3) << "block 0 alone is left to read";
  Close(h);
}

// A file read from start to end comes in runs of 256 blocks, and the runs
// the reader has passed are given up as the next one comes in: the pool
// keeps the last.
TEST_F(DataFileTest, FileReadInOrderKeepsOnlyItsLastRun) {
  MakeStations("S.DBF", 3, 20000);  // 161 + 560000 bytes: blocks 0-1094
  FileHandle h = Open("S.DBF");
  int before = system_->read_calls();
  for (int n = 1; n <= 20000; ++n) ASSERT_EQ(Read(h, n), StationRecord(n)) << n;
  // 1095 blocks in runs of 256 make four full runs and one of 71.
  EXPECT_EQ(system_->read_calls() - before, 5);
  before = system_->read_calls();
  EXPECT_EQ(Read(h, 20000), StationRecord(20000));
  EXPECT_EQ(Read(h, 18800), StationRecord(18800));  // block 1028, of the last run (1024-1094)
  // Both records come from the last run, which is still in the pool. The next read then needs a
  // transfer, which shows that the run before it was given up.
  EXPECT_EQ(system_->read_calls() - before, 0);
  EXPECT_EQ(Read(h, 18000), StationRecord(18000));  // block 984, of the run before
  EXPECT_EQ(system_->read_calls() - before, 1);
  Close(h);
}

// Appends read no block that lies past the end of the records (it holds
// nothing yet), and still read the block the last record ends in, so the
// records before stay as they were.
TEST_F(DataFileTest, AppendsReadOnlyTheBlockTheRecordsEndIn) {
  MakeStations("S.DBF", 3, 20);  // record 13 holds bytes 497-524
  FileHandle h = Open("S.DBF");
  const int before = system_->read_calls();
  // Record 21 starts at byte 721 in block 1, which must be read for the records already there.
  // Record 400 ends in block 22, and the blocks from 2 on lie past the old end, so they are filled
  // without a read.
  for (int n = 21; n <= 400; ++n) Append(h, StationRecord(n));
  EXPECT_EQ(system_->read_calls() - before, 1) << "block 1, which records 13-20 share";
  Close(h);
  h = Open("S.DBF");
  for (int n = 1; n <= 400; ++n) ASSERT_EQ(Read(h, n), StationRecord(n)) << n;
  Close(h);
}

// A file written from start to end goes out as the appends pass each run
// of 256 blocks, a few large writes a run, and takes no more of the pool
// than a few runs; a write that fails there is tried again by the next, or
// by the close.
TEST_F(DataFileTest, AppendsWriteTheRunsBehindThemAsTheyGo) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    FileHandle h = Create("W.DBF", 3, StationFields(3));
    const int before = system_->write_calls();
    // Fails the first write the appends cause. Append still expects status 0, so a failed write of
    // an earlier run must not be blamed on the record being added; the data stays in the pool for
    // a later try.
    if (failing) system_->FailWrite(1, kWriteFault);
    for (int n = 1; n <= 20000; ++n) Append(h, StationRecord(n));  // blocks 0-1094
    // Blocks 0-767 are out; the last ones wait for the close.
    EXPECT_LE(system_->write_calls() - before, 10);
    // The file must have reached 768 blocks while still open, which shows that the appends
    // themselves send out full runs.
    EXPECT_GE(FileBytes("W.DBF").size(), 512u * 768);
    Close(h);
    h = Open("W.DBF");
    EXPECT_EQ(FileInfo(h).count, 20000);
    // Every 37th record is enough to touch all parts of the file, blocks of the failed write
    // included.
    for (int n = 1; n <= 20000; n += 37) ASSERT_EQ(Read(h, n), StationRecord(n)) << n;
    Close(h);
  }
}

TEST_F(DataFileTest, WriteFaults) {
  // The definition's header write fails: the file stays being defined.
  FileHandle h = 0;
  StatusCode status = -1;
  int16_t type = 3;
  engine().OpenDataFile(h, status, Path("S"), type, kCreateReplacing);
  engine().DefineField(h, status, "CALL", "C", 3, 0);
  // FailWrite(1, ...) fails the next write, here the header. The second EndDefinition succeeds
  // only because the first left the file in its defining state.
  system_->FailWrite(1, kWriteFault);
  engine().EndDefinition(h, status);
  EXPECT_EQ(status, kWriteFault);
  engine().EndDefinition(h, status);
  EXPECT_EQ(status, 0);
  Close(h);

  // Unbuffered: the record write fails, the count does not grow.
  h = Open("S.DBF", kOpenExisting);
  RecordNumber r = 0;
  system_->FailWrite(1, kWriteFault);
  engine().WriteRecord(h, status, r, " WWV");
  EXPECT_EQ(status, kWriteFault);
  // The number is given back although the write failed, so a caller must go by the status and not
  // by r.
  EXPECT_EQ(r, 1);
  r = 2;
  engine().WriteRecord(h, status, r, " CHU");
  EXPECT_EQ(status, kErroneousRecordNumber) << "record 1 was never written";
  // Gets number 1 again, as the failed write took none; the count of 1 after reopening confirms
  // it.
  Append(h, " WWV");
  Close(h);
  h = Open("S.DBF", kOpenExisting);
  EXPECT_EQ(FileInfo(h).count, 1);
  Close(h);
}

TEST_F(DataFileTest, CloseThatFailsKeepsTheHandle) {
  MakeStations("S.DBF", 3, 2);
  // Close mode 0: the write-back of the cached record fails.
  FileHandle h = Open("S.DBF", kOpenExisting | kBufferedAccess);
  Append(h, StationRecord(3));
  StatusCode status = -1;
  // The first write of this close is the cached record. With the handle kept, the record stays in
  // the cache and the close can be tried again.
  system_->FailWrite(1, kWriteFault);
  engine().CloseDataFile(h, status, kCloseStopOnHeaderFailure);
  EXPECT_EQ(status, kWriteFault);
  EXPECT_GT(h, 0);
  // Close mode 0: the header write fails.
  system_->FailWrite(2, kDriveNotReady);
  engine().CloseDataFile(h, status, kCloseStopOnHeaderFailure);
  EXPECT_EQ(status, kDriveNotReady);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 3), StationRecord(3)) << "the file is still open and whole";
  std::string value;
  int16_t number = 1;
  std::string name;
  engine().GetField(h, status, number, name, value, StationRecord(3));
  EXPECT_EQ(value, "STATION3  ");
  Close(h);
  h = Open("S.DBF");
  EXPECT_EQ(FileInfo(h).count, 3);
  EXPECT_EQ(Read(h, 3), StationRecord(3));
  Close(h);

  // Other close modes go on, and say what was lost.
  h = Open("S.DBF", kOpenExisting | kBufferedAccess);
  Append(h, StationRecord(4));
  // Again the second write is the header. This mode frees the handle all the same, so record 4 is
  // lost to readers: the count on disk stays 3.
  system_->FailWrite(2, kWriteFault);
  engine().CloseDataFile(h, status, kCloseGoOnAfterHeaderFailure);
  EXPECT_EQ(status, kWriteFault);
  EXPECT_EQ(h, 0);
  h = Open("S.DBF");
  EXPECT_EQ(FileInfo(h).count, 3);
  Close(h);
}

// After the header, a close writes the end byte and cuts the file there
// (a write of 0 bytes); either failing is reported like the header's own.
TEST_F(DataFileTest, CloseReportsAFailedEndByteOrCut) {
  static const struct {
    int nth;  // of the close's writes: 1 header, 2 end byte, 3 cut
    const char* what;
  } kCases[] = {{2, "end byte"}, {3, "cut"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MakeStations("S.DBF", 3, 2);
    // The end byte and these ten bytes are fewer than the 28 of a record, so they count as
    // leftovers and the append may write over them.
    WriteBytes("S.DBF", FileBytes("S.DBF") + "stale tail");
    // Unbuffered, so the record is written by the append itself and the close's own writes are
    // just the three that nth counts.
    FileHandle h = Open("S.DBF", kOpenExisting);
    Append(h, StationRecord(3));
    StatusCode status = -1;
    system_->FailWrite(c.nth, kWriteFault);
    engine().CloseDataFile(h, status, kCloseStopOnHeaderFailure);
    EXPECT_EQ(status, kWriteFault);
    ASSERT_GT(h, 0) << "close mode 0 keeps the handle";
    // A second try without a fault must finish what the first left undone: 161 + 3 * 28 + 1 = 246
    // bytes with the end byte last.
    Close(h);
    const std::string closed = FileBytes("S.DBF");
    EXPECT_EQ(closed.size(), 32u * 5 + 1 + 3 * 28 + 1);
    EXPECT_EQ(closed.back(), '\x1A');

    h = Open("S.DBF", kOpenExisting);
    Append(h, StationRecord(4));
    system_->FailWrite(c.nth, kWriteFault);
    engine().CloseDataFile(h, status, kCloseGoOnAfterHeaderFailure);
    EXPECT_EQ(status, kWriteFault);
    EXPECT_EQ(h, 0) << "other close modes go on";
    h = Open("S.DBF");
    // The header was written before the step that failed, so record 4 is counted even though the
    // close reported an error.
    EXPECT_EQ(FileInfo(h).count, 4);
    Close(h);
  }
}

// Whole records past the header's count (a count lowered by a writer that
// stopped half way) are never cut off or written over; a part record is
// cut at close as before.
TEST_F(DataFileTest, RecordsPastTheCountAreKept) {
  std::vector<std::string> records;
  for (int n = 1; n <= 6; ++n) records.push_back(StationRecord(n));
  const std::string whole = Dbf3(StationFields(3), records);
  const size_t header = 32 * 5 + 1;
  // tail is what follows the four counted records. It is kept if it holds at least one whole
  // record of 28 bytes: 57, 56 and 37 bytes are kept, 27 and 21 are not.
  static const struct {
    const char* what;
    std::string tail;  // after record 4
    bool kept;
  } kCases[] = {
      {"two records and the end byte", whole.substr(header + 4 * 28), true},
      {"two records, no end byte", whole.substr(header + 4 * 28, 2 * 28), true},
      {"one record and a part", whole.substr(header + 4 * 28, 28 + 9), true},
      {"a part record", whole.substr(header + 4 * 28, 27), false},
      {"the end byte and a part", "\x1A" + whole.substr(header + 4 * 28, 20), false},
  };
  for (const int16_t mode :
       {kOpenExisting, static_cast<int16_t>(kOpenExisting | kBufferedAccess)}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (mode & kBufferedAccess ? ", buffered" : ""));
      std::string bytes = whole.substr(0, header + 4 * 28) + c.tail;
      // Lowers the count from the 6 that Dbf3 wrote to 4, so that the tail lies past what the
      // header knows of.
      PutU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, 4);
      WriteBytes("S.DBF", bytes);
      FileHandle h = Open("S.DBF", mode);
      std::string changed = StationRecord(9);
      RecordNumber r = 2;
      StatusCode status = -1;
      engine().WriteRecord(h, status, r, changed);
      EXPECT_EQ(status, 0);
      r = 0;
      engine().WriteRecord(h, status, r, StationRecord(10));
      // An append would be record 5 and would land on the first uncounted one, so it is refused.
      // Where the tail holds no whole record, the append goes through and writes over it.
      EXPECT_EQ(status, c.kept ? kErroneousRecordNumber : 0);
      Close(h);
      const std::string after = FileBytes("S.DBF");
      if (c.kept) {
        // Neither the end byte nor the cut may touch such a file at close: its length, its tail
        // and its count of 4 stay the same.
        ASSERT_EQ(after.size(), bytes.size());
        EXPECT_EQ(after.substr(header + 4 * 28), c.tail);
        EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(after.data()) + 4), 4u);
      } else {
        EXPECT_EQ(after.size(), header + 5 * 28 + 1);
        EXPECT_EQ(after.substr(header + 4 * 28), StationRecord(10) + "\x1A");
      }
      // Changing a record within the count works in both kinds of file, so the check on the tail
      // stops appends only.
      EXPECT_EQ(after.substr(header + 28, 28), changed);
    }
  }
}

TEST_F(DataFileTest, ReadFaultsAreReported) {
  MakeStations("S.DBF", 3, 2);
  for (const int16_t mode : {kOpenExisting, int16_t{kOpenExisting | kBufferedAccess}}) {
    FileHandle h = Open("S.DBF", mode);
    std::string image = "before";
    StatusCode status = -1;
    system_->FailRead(1, kReadFault);
    engine().ReadRecord(h, status, 2, image);
    EXPECT_EQ(status, kReadFault);
    EXPECT_EQ(image, "before") << "a failed read leaves the image as it was";
    // The same read succeeds once the fault is gone: a failed transfer must not leave a block in
    // the cache that passes for a good one.
    EXPECT_EQ(Read(h, 2), StationRecord(2));
    Close(h);
  }
  StatusCode status = -1;
  FileHandle h = -7;
  int16_t type = 0;
  // Fails the second read of the open. The system's error has to come through as it is and not as
  // kNotDataFile, which would call a sound file damaged.
  system_->FailRead(2, kReadFault);
  engine().OpenDataFile(h, status, Path("S.DBF"), type, kOpenExisting);
  EXPECT_EQ(status, kReadFault);
  EXPECT_EQ(h, 0);
}

// The image comes back at exactly the record length whatever the caller's
// text held; bytes the file lost after the open read as zeros.
TEST_F(DataFileTest, ReadImagesHaveTheRecordLengthAndZerosForLostBytes) {
  MakeStations("S.DBF", 3, 3);
  const std::string bytes = FileBytes("S.DBF");
  for (const int16_t mode : {kOpenExisting, int16_t{kOpenExisting | kBufferedAccess}}) {
    // Each mode starts from the whole file, since the one before it left the file cut at 240
    // bytes.
    WriteBytes("S.DBF", bytes);
    FileHandle h = Open("S.DBF", mode);
    // Record 3 holds bytes 217-244; the file now ends after byte 239.
    WriteBytes("S.DBF", bytes.substr(0, 240));
    // Starts once from an empty text and once from one longer than the record, so the image has to
    // be both grown and cut to 28 bytes.
    for (const std::string& before : {std::string(), std::string(300, 'x')}) {
      std::string image = before;
      StatusCode status = -1;
      engine().ReadRecord(h, status, 2, image);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(image, StationRecord(2)) << mode;
    }
    // Of record 3 the bytes 217 to 239 are left, 23 of them, and the last 5 read as zeros. The
    // status is still 0, so a caller gets no other sign of the loss.
    EXPECT_EQ(Read(h, 3), StationRecord(3).substr(0, 23) + std::string(5, '\0')) << mode;
    Close(h, kCloseWithoutHeader);
  }
}

TEST_F(DataFileTest, FailedReadOfARecordsSecondBlockLeavesTheImage) {
  system_->SetEnvironment("DBPOOL", "64");
  MakeStations("S.DBF", 3, 20);  // record 13 holds bytes 497-524
  FileHandle h = Open("S.DBF");
  std::string image = Read(h, 2);  // out of order: block 0 alone
  StatusCode status = -1;
  // Record 13 has 15 bytes in block 0, now cached, and 13 in block 1, which this read must fetch.
  // The image may be filled only when both are there, or it would come back half changed.
  system_->FailRead(1, kReadFault);
  engine().ReadRecord(h, status, 13, image);
  EXPECT_EQ(status, kReadFault);
  EXPECT_EQ(image, StationRecord(2));
  EXPECT_EQ(Read(h, 13), StationRecord(13));
  Close(h);
}

TEST_F(DataFileTest, DbaseTwoStopsAt65535Records) {
  FileHandle h = Create("BIG2.DBF", 2, {{"A", 'C', 1, 0}});
  Close(h);
  std::string bytes = FileBytes("BIG2.DBF");
  // Takes off the end byte so that the records added below start right after the header; otherwise
  // each would be shifted by one byte.
  bytes.pop_back();
  // Sets the two count bytes to 65535, the most 16 bits can hold, with two-byte records to match:
  // a flag and one letter.
  bytes[1] = '\xFF';
  bytes[2] = '\xFF';
  bytes += std::string(65535 * 2, ' ');
  WriteBytes("BIG2.DBF", bytes);
  h = Open("BIG2.DBF");
  EXPECT_EQ(FileInfo(h).count, 65535);
  RecordNumber r = 0;
  StatusCode status = -1;
  engine().WriteRecord(h, status, r, " x");
  EXPECT_EQ(status, kErroneousRecordNumber);
  // Only growth is refused at the limit; the last record can still be rewritten, and the close
  // must not disturb the full count.
  r = 65535;
  engine().WriteRecord(h, status, r, " y");
  EXPECT_EQ(status, 0);
  Close(h);
  h = Open("BIG2.DBF");
  EXPECT_EQ(FileInfo(h).count, 65535);
  EXPECT_EQ(Read(h, 65535), " y");
  Close(h);
}

TEST_F(DataFileTest, NoRecordBeyondTheLastAddressableBlock) {
  // 131071 records of 256 bytes after a 65-byte header end 191 bytes short
  // of 32 MB; record 131072 would reach past file block 65535.
  WriteBytes("HUGE.DBF", Dbf3({{"TEXT", 'C', 255, 0}}, {}));
  std::string bytes = FileBytes("HUGE.DBF");
  bytes.pop_back();
  PutU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, 131071);
  WriteBytes("HUGE.DBF", bytes);
  // Grows the file to its full length without writing the records. The added bytes read as zeros,
  // which is why record 131071 is expected to be 256 zeros.
  fs::resize_file(dir_ / "HUGE.DBF", 65 + uint64_t{131071} * 256);
  for (const int16_t mode : {kOpenExisting, int16_t{kOpenExisting | kBufferedAccess}}) {
    FileHandle h = Open("HUGE.DBF", mode);
    EXPECT_EQ(Read(h, 131071), std::string(256, '\0'));
    RecordNumber r = 0;
    StatusCode status = -1;
    // The image has the right length, so the refusal is about the position: record 131072 would
    // end at byte 33554496, past the 33554432 bytes that blocks 0 to 65535 cover.
    engine().WriteRecord(h, status, r, std::string(256, ' '));
    EXPECT_EQ(status, kErroneousRecordNumber);
    Close(h);
  }
}

}  // namespace
}  // namespace table
