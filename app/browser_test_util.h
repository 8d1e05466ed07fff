// Test helpers for browser sessions: small databases built through the
// engines in a scratch directory, and a memory console that keeps the screen
// each time the program sits waiting for a key.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/browser.h"
#include "console/fault_system.h"
#include "console/keys.h"
#include "console/memory_console.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"

namespace app::testing {

struct FixtureField {
  std::string name;
  char type;
  int length;
  int decimals;
};

// One record: its field values (padded or cut to each field) and whether it
// is marked deleted.
struct FixtureRecord {
  std::vector<std::string> values;
  bool deleted = false;
};

// A broadcast of SWSKED.DBF and an airing of DXSHOWS.DBF for
// BuildRealSchedule.
struct FixtureBroadcast {
  std::string start, stop;
  double frequency;
  std::string station, days;
};
struct FixtureAiring {
  std::string day, start, station, program;
};

// The record image of record for fields.
inline std::string RecordImage(const std::vector<FixtureField>& fields,
                               const FixtureRecord& record) {
  std::string image(1, record.deleted ? '*' : ' ');
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string value = i < record.values.size() ? record.values[i] : "";
    value.resize(static_cast<size_t>(fields[i].length), ' ');
    image += value;
  }
  return image;
}

// A console that keeps a copy of the screen whenever the program waits
// for a key: at every pause of the script and once the script is used up.
class SessionConsole : public console::MemoryConsole {
 public:
  void WaitForKey(int max_millis) override {
    idle_screens_.push_back(screen());
    idle_beeps_.push_back(beeps());
    if (idle_action_) std::exchange(idle_action_, nullptr)();
    MemoryConsole::WaitForKey(max_millis);
  }
  // Runs action once, at the next wait: to change the files or arm a fault
  // in the middle of a session.
  void AtNextWait(std::function<void()> action) { idle_action_ = std::move(action); }
  void Key(uint8_t scan_code) { PushKey(console::ExtendedKey(scan_code)); }
  void Plain(uint8_t code) { PushKey(console::OrdinaryKey(code)); }
  void Keys(uint8_t scan_code, int count) {
    for (int i = 0; i < count; ++i) Key(scan_code);
  }

  // The screen at the n-th wait (0-based), or at the last one.
  const console::ScreenBuffer& IdleScreen(size_t n) const { return idle_screens_.at(n); }
  const console::ScreenBuffer& LastIdleScreen() const { return idle_screens_.back(); }
  size_t idle_count() const { return idle_screens_.size(); }
  // The beeps between the (n-1)-th and the n-th wait (from the start for 0).
  int BeepsBefore(size_t n) const {
    return idle_beeps_.at(n) - (n == 0 ? 0 : idle_beeps_.at(n - 1));
  }

 private:
  std::vector<console::ScreenBuffer> idle_screens_;
  std::vector<int> idle_beeps_;
  std::function<void()> idle_action_;
};

// A test that works in a fresh scratch directory, the program's current
// directory, with the clock and date fixed.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/swb_app_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    old_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    system_.SetToday({1998, 7, 4});
    system_.SetTimeOfDay("21:15:30");
    // The same moment in UTC for a zone 5 hours west of it (Sunday).
    system_.SetUtcNow({{1998, 7, 5}, 7, 2, 15, 30});
  }
  void TearDown() override {
    std::filesystem::current_path(old_directory_);
    std::filesystem::remove_all(directory_);
  }

  // Creates NAME.DBF with fields and records.
  void CreateDataFile(const std::string& name, const std::vector<FixtureField>& fields,
                      const std::vector<FixtureRecord>& records) {
    table::TableEngine tables(system_);
    table::FileHandle handle = 0;
    table::StatusCode status = 0;
    int16_t file_type = 3;
    tables.OpenDataFile(handle, status, name, file_type, table::kCreateReplacing);
    ASSERT_EQ(status, 0) << name;
    for (const FixtureField& field : fields) {
      tables.DefineField(handle, status, field.name, std::string(1, field.type),
                         static_cast<int16_t>(field.length), static_cast<int16_t>(field.decimals));
      ASSERT_EQ(status, 0) << field.name;
    }
    tables.EndDefinition(handle, status);
    ASSERT_EQ(status, 0);
    for (const FixtureRecord& record : records) {
      double number = 0;
      tables.WriteRecord(handle, status, number, RecordImage(fields, record));
      ASSERT_EQ(status, 0);
    }
    tables.CloseDataFile(handle, status, table::kCloseStopOnHeaderFailure);
    ASSERT_EQ(status, 0);
  }

  // Creates NAME.NDX on the data file with the key expression, holding the
  // key of every record, plus extra entries (key, record number) that need
  // not match any record. A unique index refuses a key it holds already.
  // With index_key_type "N" the keys are numbers.
  void CreateIndex(const std::string& name, const std::string& data_name,
                   const std::string& key_expression,
                   const std::vector<std::pair<std::string, double>>& extra = {},
                   bool unique_keys = false, const std::string& index_key_type = "C") {
    table::TableEngine tables(system_);
    expr::ExpressionEngine expressions(tables, system_);
    table::FileHandle data = 0;
    table::StatusCode status = 0;
    int16_t file_type = 0;
    tables.OpenDataFile(data, status, data_name, file_type, table::kOpenExisting);
    ASSERT_EQ(status, 0) << data_name;
    int16_t memo = 0;
    int16_t field_count = 0;
    int16_t record_length = 0;
    double count = 0;
    std::string last_update;
    tables.GetFileInfo(data, status, file_type, memo, count, field_count, record_length,
                       last_update);
    ASSERT_EQ(status, 0);
    std::string compiled;
    std::string result_type;
    expressions.CompileExpression(data, status, key_expression, compiled, result_type);
    ASSERT_EQ(status, 0) << key_expression;
    std::vector<std::pair<std::string, double>> entries;
    for (double r = 1; r <= count; ++r) {
      std::string image;
      tables.ReadRecord(data, status, r, image);
      ASSERT_EQ(status, 0);
      std::string key;
      expressions.EvaluateExpression(status, compiled, r, image, key);
      ASSERT_EQ(status, 0);
      entries.emplace_back(key, r);
    }
    std::string blank_key;
    expressions.EvaluateExpression(status, compiled, 0, std::string(record_length, ' '), blank_key);
    ASSERT_EQ(status, 0);
    entries.insert(entries.end(), extra.begin(), extra.end());
    table::FileHandle index = 0;
    int16_t index_type = 3;
    int16_t unique = unique_keys ? -1 : 0;
    std::string expression = key_expression;
    int16_t key_length = static_cast<int16_t>(blank_key.size());
    std::string key_type = index_key_type;
    tables.OpenIndex(index, status, name, index_type, unique, expression, key_length, key_type,
                     table::kCreateReplacing);
    ASSERT_EQ(status, 0) << name;
    for (const auto& [key, record] : entries) {
      tables.AddKey(index, status, key, record);
      ASSERT_EQ(status, 0) << key;
    }
    tables.CloseIndex(index, status);
    ASSERT_EQ(status, 0);
    tables.CloseDataFile(data, status, table::kCloseStopOnHeaderFailure);
    ASSERT_EQ(status, 0);
  }

  void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // UTC.MEM holding offset as the double at bytes 32-39 of 40.
  void WriteUtcMem(double offset) {
    std::string bytes(40, '\0');
    uint64_t bits = 0;
    std::memcpy(&bits, &offset, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes[32 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    WriteBytes("UTC.MEM", bytes);
  }

  // Runs one whole session and returns its exit status.
  int RunBrowser(const std::array<const char*, 4>& pairs = kDatabasePairs) {
    browser_ = std::make_unique<Browser>(console_, system_, pairs);
    return browser_->Run();
  }

  // The schedule database: SWSKED.DBF with sked_records records and its
  // indexes TIMESKED (START) and SWSKED (STATION), DXSHOWS.DBF with
  // dx_records records and TIMEDX (START) and DXSHOWS (STATION), and a
  // UTC.MEM holding 5 hours.
  void BuildSchedule(int sked_records, int dx_records) {
    std::vector<FixtureRecord> sked;
    for (int i = 1; i <= sked_records; ++i) {
      sked.push_back({{StartOf(i), "2359", StationOf(i, sked_records), FrequencyOf(i), "English",
                       "Europe", "T"}});
    }
    CreateDataFile("SWSKED", SkedFields(), sked);
    CreateIndex("TIMESKED", "SWSKED", "START");
    CreateIndex("SWSKED", "SWSKED", "STATION");
    std::vector<FixtureRecord> dx;
    for (int i = 1; i <= dx_records; ++i) {
      dx.push_back({{StartOf(i), StationOf(i, dx_records), "DX program " + std::to_string(i),
                     FrequencyOf(i)}});
    }
    CreateDataFile("DXSHOWS", DxFields(), dx);
    CreateIndex("TIMEDX", "DXSHOWS", "START");
    CreateIndex("DXSHOWS", "DXSHOWS", "STATION");
    WriteUtcMem(5);
  }

  // The schedule as the real pairs hold it, with the real key expressions:
  // SWSKED.DBF (START, STOP, FREQ N 8.1, STATION, DAYS) with TIMESKED.NDX
  // and SWSKED.NDX, DXSHOWS.DBF (DAY, START, STATION, PROGRAM) with
  // TIMEDX.NDX and DXSHOWS.NDX. No UTC.MEM: the clock is the system's UTC.
  void BuildRealSchedule(const std::vector<FixtureBroadcast>& broadcasts,
                         const std::vector<FixtureAiring>& airings) {
    std::vector<FixtureRecord> sked;
    for (const FixtureBroadcast& b : broadcasts) {
      char frequency[32];
      std::snprintf(frequency, sizeof frequency, "%8.1f", b.frequency);
      sked.push_back({{b.start, b.stop, frequency, b.station, b.days}});
    }
    CreateDataFile("SWSKED", RealSkedFields(), sked);
    CreateIndex("TIMESKED", "SWSKED", "START+STR(FREQ,8,1)");
    CreateIndex("SWSKED", "SWSKED", "UPPER(STATION)+START");
    std::vector<FixtureRecord> dx;
    for (const FixtureAiring& a : airings) dx.push_back({{a.day, a.start, a.station, a.program}});
    CreateDataFile("DXSHOWS", RealDxFields(), dx);
    CreateIndex("TIMEDX", "DXSHOWS", "STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START");
    CreateIndex("DXSHOWS", "DXSHOWS",
                "UPPER(STATION)+STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START");
  }

  // The fields and values of the schedule database.
 public:
  static std::vector<FixtureField> RealSkedFields() {
    return {{"START", 'C', 4, 0},
            {"STOP", 'C', 4, 0},
            {"FREQ", 'N', 8, 1},
            {"STATION", 'C', 24, 0},
            {"DAYS", 'C', 7, 0}};
  }
  static std::vector<FixtureField> RealDxFields() {
    return {
        {"DAY", 'C', 3, 0}, {"START", 'C', 4, 0}, {"STATION", 'C', 24, 0}, {"PROGRAM", 'C', 30, 0}};
  }
  static std::vector<FixtureField> SkedFields() {
    return {{"START", 'C', 4, 0}, {"STOP", 'C', 4, 0},      {"STATION", 'C', 20, 0},
            {"FREQ", 'N', 6, 1},  {"LANGUAGE", 'C', 10, 0}, {"TARGET", 'C', 12, 0},
            {"ACTIVE", 'L', 1, 0}};
  }
  static std::vector<FixtureField> DxFields() {
    return {
        {"START", 'C', 4, 0}, {"STATION", 'C', 20, 0}, {"NAME", 'C', 40, 0}, {"FREQ", 'N', 6, 1}};
  }
  // Record i's START: four digits, all different for i below 9973, in an
  // order unlike the record order.
  static std::string StartOf(int i) {
    char text[24];
    std::snprintf(text, sizeof text, "%04d", (i * 7919) % 9973);
    return text;
  }
  // Record i's STATION: in the reverse of the record order.
  static std::string StationOf(int i, int count) {
    char text[24];
    std::snprintf(text, sizeof text, "STATION %03d", count + 1 - i);
    return text;
  }
  static std::string FrequencyOf(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%6.1f", 5000.0 + 5 * i);
    return text;
  }
  // The record numbers 1..count in the order of their START keys.
  static std::vector<int> TimeOrder(int count) {
    std::vector<int> order;
    for (int i = 1; i <= count; ++i) order.push_back(i);
    std::sort(order.begin(), order.end(), [](int a, int b) { return StartOf(a) < StartOf(b); });
    return order;
  }

 protected:
  std::filesystem::path directory_;
  std::filesystem::path old_directory_;
  console::FaultSystem system_;
  SessionConsole console_;
  std::unique_ptr<Browser> browser_;
};

}  // namespace app::testing
