#include "db/index_order.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"

namespace db {
namespace {

// NAME C 6, N N 4: 2,000 records whose names repeat every 500 records, so
// that each key has 4 entries and the order among equal keys matters.
constexpr int kRecords = 2000;

std::string Image(int i) {
  char text[16];
  std::snprintf(text, sizeof text, " KEY%03d%4d", (i * 37) % 500, i % 10);
  return text;
}

class IndexOrderTest : public console::testing::TempDirTest {
 protected:
  IndexOrderTest() : expressions_(tables_, system_) {}

  void SetUp() override {
    int16_t type = 3;
    tables_.OpenDataFile(data_, status_, Path("NAMES.DBF"), type, table::kCreateReplacing);
    tables_.DefineField(data_, status_, "NAME", "C", 6, 0);
    tables_.DefineField(data_, status_, "N", "N", 4, 0);
    tables_.EndDefinition(data_, status_);
    ASSERT_EQ(status_, table::kOk);
    for (int i = 1; i <= kRecords; ++i) {
      table::RecordNumber record = 0;
      tables_.WriteRecord(data_, status_, record, Image(i));
      ASSERT_EQ(status_, table::kOk);
    }
  }

  // An index of the records on expression, its keys added in the order of
  // the records from the last one back, so that the entries of one key do
  // not stand in record order.
  table::FileHandle MakeIndex(const std::string& name, const std::string& expression,
                              const std::string& key_type, int16_t key_length) {
    table::HostString text = expression, type = key_type, result;
    expressions_.CompileExpression(data_, status_, text, compiled_, result);
    EXPECT_EQ(status_, table::kOk);
    table::FileHandle index = 0;
    int16_t index_type = 3, unique = table::kFalse;
    tables_.OpenIndex(index, status_, Path(name), index_type, unique, text, key_length, type,
                      table::kCreateReplacing | table::kBufferedAccess);
    EXPECT_EQ(status_, table::kOk);
    for (int i = kRecords; i >= 1; --i) {
      table::HostString key;
      expressions_.EvaluateExpression(status_, compiled_, i, Image(i), key);
      tables_.AddKey(index, status_, key, i);
      EXPECT_EQ(status_, table::kOk);
    }
    return index;
  }

  // The walk the seeks stand in for: every entry whose record is kept.
  std::vector<double> Walk(table::FileHandle index, const std::vector<bool>& kept) {
    std::vector<double> records;
    int16_t operation = table::SeekFirst;
    for (;;) {
      table::HostString key;
      table::RecordNumber record = 0;
      tables_.SeekKey(index, status_, key, record, operation);
      if (status_ != table::kOk) break;
      operation = table::SeekNext;
      if (kept[static_cast<size_t>(record)]) records.push_back(record);
    }
    return records;
  }

  static std::vector<bool> Keep(const std::vector<int>& records) {
    std::vector<bool> kept(kRecords + 1, false);
    for (int record : records) kept[static_cast<size_t>(record)] = true;
    return kept;
  }

  console::FaultSystem system_;
  table::TableEngine tables_{system_};
  expr::ExpressionEngine expressions_;
  table::FileHandle data_ = 0;
  table::StatusCode status_ = table::kOk;
  table::HostString compiled_;
};

TEST_F(IndexOrderTest, FindsTheKeptRecordsInTheOrderOfTheWalk) {
  const table::FileHandle index = MakeIndex("NAMES.NDX", "NAME", "C", 6);
  // Single records, records sharing a key (1, 501 and 1501 are all KEY037),
  // the first and the last.
  for (const std::vector<int>& records :
       {std::vector<int>{}, {kRecords}, {1}, {1, 501, 1501}, {7, 3, 1000, 501, 1, 1999, 2000}}) {
    const std::vector<bool> kept = Keep(records);
    std::vector<IndexEntry> entries;
    IndexOrderResult result = IndexOrderResult::kWalkInstead;
    ASSERT_EQ(KeptInIndexOrder(tables_, expressions_, data_, index, compiled_, false, kept, entries,
                               result),
              table::kOk);
    ASSERT_EQ(result, IndexOrderResult::kFound);
    std::vector<double> found;
    for (const IndexEntry& entry : entries) found.push_back(entry.record);
    EXPECT_EQ(found, Walk(index, kept)) << records.size() << " records kept";
  }
}

TEST_F(IndexOrderTest, AKeyShorterThanTheIndexsFindsTheStoredKeysItBegins) {
  const table::FileHandle index = MakeIndex("NAMES.NDX", "NAME", "C", 6);
  // Sought by the first five letters only: "KEY03" begins the keys KEY030
  // to KEY039, whose entries then all pass, with records 1 and 501 (both
  // KEY037) among them; 2 is KEY074 and 1000 KEY000.
  table::HostString prefix = "LEFT(NAME,5)", result_type, compiled;
  expressions_.CompileExpression(data_, status_, prefix, compiled, result_type);
  ASSERT_EQ(status_, table::kOk);
  const std::vector<bool> kept = Keep({2, 1, 501, 1000});
  std::vector<IndexEntry> entries;
  IndexOrderResult result = IndexOrderResult::kWalkInstead;
  ASSERT_EQ(
      KeptInIndexOrder(tables_, expressions_, data_, index, compiled, false, kept, entries, result),
      table::kOk);
  ASSERT_EQ(result, IndexOrderResult::kFound);
  std::vector<double> found;
  for (const IndexEntry& entry : entries) found.push_back(entry.record);
  EXPECT_EQ(found, Walk(index, kept));
}

TEST_F(IndexOrderTest, LeavesToTheWalkWhatSeeksCannotShow) {
  struct Case {
    const char* what;
    std::vector<int> kept;
    bool numeric;
    bool stale;  // record 5's name changed without its index entry
  };
  std::vector<int> many;
  for (int i = 1; i <= kRecords / 10; ++i) many.push_back(i * 10);
  const Case cases[] = {
      {"too many kept", many, false, false},
      {"a numeric index", {5}, true, false},
      {"a kept record not under its key", {5}, false, true},
  };
  const table::FileHandle index = MakeIndex("NAMES.NDX", "NAME", "C", 6);
  for (const Case& c : cases) {
    if (c.stale) {
      table::RecordNumber record = 5;
      tables_.WriteRecord(data_, status_, record, " ZZZZZZ   0");
      ASSERT_EQ(status_, table::kOk);
    }
    std::vector<IndexEntry> entries;
    IndexOrderResult result = IndexOrderResult::kFound;
    EXPECT_EQ(KeptInIndexOrder(tables_, expressions_, data_, index, compiled_, c.numeric,
                               Keep(c.kept), entries, result),
              table::kOk)
        << c.what;
    EXPECT_EQ(result, IndexOrderResult::kWalkInstead) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
  }
}

TEST_F(IndexOrderTest, AKeyThatAllRecordsShareIsLeftToTheWalk) {
  // Every entry has the key "A": the one seek would pass the whole index.
  const table::FileHandle index = MakeIndex("SAME.NDX", "\"A\"", "C", 1);
  std::vector<IndexEntry> entries;
  IndexOrderResult result = IndexOrderResult::kFound;
  EXPECT_EQ(KeptInIndexOrder(tables_, expressions_, data_, index, compiled_, false, Keep({9}),
                             entries, result),
            table::kOk);
  EXPECT_EQ(result, IndexOrderResult::kWalkInstead);
}

TEST_F(IndexOrderTest, ReportsEveryReadThatFails) {
  const table::FileHandle index = MakeIndex("NAMES.NDX", "NAME", "C", 6);
  table::StatusCode status = table::kOk;
  tables_.FlushFile(index, status);
  tables_.FlushFile(data_, status);
  ASSERT_EQ(status, table::kOk);
  const std::vector<bool> kept = Keep({1, 51, 700});
  const std::vector<double> walked = Walk(index, kept);
  // A fresh engine reads the files anew; the nth read of the seeks fails.
  int failures = 0;
  for (int nth = 1; nth <= 12; ++nth) {
    console::FaultSystem system;
    table::TableEngine tables(system);
    expr::ExpressionEngine expressions(tables, system);
    table::FileHandle data = 0, reopened = 0;
    int16_t type = 3, index_type = 3, unique = 0, key_length = 0;
    table::HostString key_expression, key_type, result_type, compiled;
    tables.OpenDataFile(data, status, Path("NAMES.DBF"), type, table::kOpenExisting);
    tables.OpenIndex(reopened, status, Path("NAMES.NDX"), index_type, unique, key_expression,
                     key_length, key_type, table::kOpenExisting);
    expressions.CompileExpression(data, status, key_expression, compiled, result_type);
    ASSERT_EQ(status, table::kOk);
    system.FailRead(nth, 5);
    std::vector<IndexEntry> entries;
    IndexOrderResult result = IndexOrderResult::kWalkInstead;
    status = KeptInIndexOrder(tables, expressions, data, reopened, compiled, false, kept, entries,
                              result);
    if (status != table::kOk) {
      ++failures;
      EXPECT_TRUE(entries.empty()) << "read " << nth;
      continue;
    }
    ASSERT_EQ(result, IndexOrderResult::kFound) << "read " << nth;
    std::vector<double> found;
    for (const IndexEntry& entry : entries) found.push_back(entry.record);
    EXPECT_EQ(found, walked) << "read " << nth;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace db
