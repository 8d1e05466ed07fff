// The engine workloads beside their peers, on the database that
// bench_inputs wrote into $SWB_BENCH_DATA (SWSKED.DBF and TIMESKED.NDX);
// files the workloads create go to $SWB_BENCH_WORK.
//
//   scan/this         ReadRecord of every record and GetField of each of
//                     its fields, buffered, default pool
//   scan/shapelib     DBFReadStringAttribute of every field of every record
//   scan/limit        read() of the whole file in 64 KB pieces
//   select/this       the selection evaluated on every record image
//   select/sqlite     the same predicate as one prepared count(*)
//   index_build/this  a new NDX over START+STR(FREQ,8,1) built in one pass
//                     (IndexBuilder) from every record's key (computed
//                     before the timing, as SQLite's table holds the key
//                     column), and the close
//   index_build/sqlite  CREATE INDEX over the key column
//   seek/this         SeekEqual on the keys of a fixed random sequence
//   seek/sqlite       a prepared point query on the same keys
//
// Every benchmark reports the counter "n", the records or calls one
// iteration covers. Where two implementations must agree (the selection's
// count, the keys found) the program checks it after the runs and fails
// when they differ; the index this engine built is listed as "key<TAB>record"
// lines into $SWB_BENCH_WORK/this_index.txt, and SQLite's rows in key order
// into sqlite_index.txt, for scripts/bench to compare.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/schedule_records.h"
#include "console/system.h"
#include "expr/expression_engine.h"
#include "table/index_builder.h"
#include "table/table_engine.h"

#ifdef SWB_HAVE_SHAPELIB
#include <shapefil.h>
#endif
#ifdef SWB_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

std::string Directory(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? value : ".";
}

std::string DataPath(const std::string& name) { return Directory("SWB_BENCH_DATA") + "/" + name; }
std::string WorkPath(const std::string& name) { return Directory("SWB_BENCH_WORK") + "/" + name; }

// What the runs found, for the agreement checks after them.
std::map<std::string, double>& Findings() {
  static std::map<std::string, double> findings;
  return findings;
}

// The data file's record count, from its header through the engine.
uint32_t RecordCount() {
  static uint32_t count = [] {
    std::unique_ptr<console::System> system = console::MakeOsSystem();
    table::TableEngine tables(*system);
    table::FileHandle data = 0;
    table::StatusCode status = 0;
    int16_t file_type = 0;
    tables.OpenDataFile(data, status, DataPath("SWSKED.DBF"), file_type,
                        table::kOpenExisting | table::kBufferedAccess);
    int16_t memo = 0, fields = 0, length = 0;
    table::RecordNumber records = 0;
    table::HostString update;
    if (status == 0)
      tables.GetFileInfo(data, status, file_type, memo, records, fields, length, update);
    int16_t close_mode = table::kCloseWithoutHeader;
    tables.CloseDataFile(data, status, close_mode);
    return static_cast<uint32_t>(records);
  }();
  return count;
}

// An engine pair over the open benchmark data file.
struct OpenEngines {
  OpenEngines() : system(console::MakeOsSystem()), tables(*system), expressions(tables, *system) {
    int16_t file_type = 0;
    tables.OpenDataFile(data, status, DataPath("SWSKED.DBF"), file_type,
                        table::kOpenExisting | table::kBufferedAccess);
  }
  ~OpenEngines() {
    table::StatusCode ignored = 0;
    if (data > 0) tables.CloseDataFile(data, ignored, table::kCloseWithoutHeader);
  }
  std::unique_ptr<console::System> system;
  table::TableEngine tables;
  expr::ExpressionEngine expressions;
  table::FileHandle data = 0;
  table::StatusCode status = 0;
};

bool Failed(benchmark::State& state, const char* what, table::StatusCode status) {
  if (status == 0) return false;
  table::HostString text;
  table::StatusText(status, text);
  state.SkipWithError((std::string(what) + ": " + text).c_str());
  return true;
}

std::vector<std::string> AllImages(benchmark::State& state) {
  OpenEngines engines;
  std::vector<std::string> images;
  if (Failed(state, "open", engines.status)) return images;
  for (table::RecordNumber r = 1; r <= RecordCount(); ++r) {
    images.emplace_back();
    engines.tables.ReadRecord(engines.data, engines.status, r, images.back());
    if (Failed(state, "read", engines.status)) return {};
  }
  return images;
}

// Every field's value, as shapelib's scan takes each field's text.
void ScanThis(benchmark::State& state) {
  OpenEngines engines;
  if (Failed(state, "open", engines.status)) return;
  const table::RecordNumber count = RecordCount();
  std::vector<table::FieldDescriptor> fields;
  if (Failed(state, "fields", engines.tables.DescribeFields(engines.data, fields))) return;
  table::HostString image, name, value;
  for (auto _ : state) {
    for (table::RecordNumber r = 1; r <= count && engines.status == 0; ++r) {
      engines.tables.ReadRecord(engines.data, engines.status, r, image);
      for (size_t f = 1; f <= fields.size() && engines.status == 0; ++f) {
        int16_t number = static_cast<int16_t>(f);
        engines.tables.GetField(engines.data, engines.status, number, name, value, image);
        benchmark::DoNotOptimize(value.data());
      }
    }
    if (Failed(state, "read", engines.status)) return;
  }
  state.counters["n"] = count;
}
BENCHMARK(ScanThis)->Name("scan/this")->Unit(benchmark::kMillisecond);

void ScanLimit(benchmark::State& state) {
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    const int fd = open(DataPath("SWSKED.DBF").c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("open SWSKED.DBF");
      return;
    }
    while (read(fd, buffer.data(), buffer.size()) > 0) benchmark::ClobberMemory();
    close(fd);
  }
  state.counters["n"] = RecordCount();
}
BENCHMARK(ScanLimit)->Name("scan/limit")->Unit(benchmark::kMillisecond);

#ifdef SWB_HAVE_SHAPELIB
void ScanShapelib(benchmark::State& state) {
  DBFHandle dbf = DBFOpen(DataPath("SWSKED.DBF").c_str(), "rb");
  if (!dbf) {
    state.SkipWithError("DBFOpen");
    return;
  }
  const int records = DBFGetRecordCount(dbf);
  const int fields = DBFGetFieldCount(dbf);
  for (auto _ : state) {
    for (int r = 0; r < records; ++r) {
      for (int f = 0; f < fields; ++f) benchmark::DoNotOptimize(DBFReadStringAttribute(dbf, r, f));
    }
  }
  DBFClose(dbf);
  state.counters["n"] = records;
}
BENCHMARK(ScanShapelib)->Name("scan/shapelib")->Unit(benchmark::kMillisecond);
#endif

void SelectThis(benchmark::State& state) {
  const std::vector<std::string> images = AllImages(state);
  if (images.empty()) return;
  OpenEngines engines;
  table::HostString compiled, result_type, result;
  engines.expressions.CompileExpression(engines.data, engines.status, bench::kSelectExpression,
                                        compiled, result_type);
  if (Failed(state, "compile", engines.status)) return;
  double selected = 0;
  for (auto _ : state) {
    selected = 0;
    for (size_t i = 0; i < images.size(); ++i) {
      const table::RecordNumber r = static_cast<table::RecordNumber>(i + 1);
      engines.expressions.EvaluateExpression(engines.status, compiled, r, images[i], result);
      if (engines.status == 0 && result == "T") ++selected;
    }
  }
  Findings()["select/this"] = selected;
  state.counters["n"] = static_cast<double>(images.size());
  state.counters["selected"] = selected;
}
BENCHMARK(SelectThis)->Name("select/this")->Unit(benchmark::kMillisecond);

// Every record's key, computed through the engines from the key expression
// (ReadRecord and EvaluateExpression), as SQLite's table holds it in a column.
table::StatusCode RecordKeys(OpenEngines& engines, std::vector<std::string>& keys) {
  table::StatusCode& status = engines.status;
  table::HostString compiled, result_type, image;
  engines.expressions.CompileExpression(engines.data, status, bench::kKeyExpression, compiled,
                                        result_type);
  const table::RecordNumber count = RecordCount();
  keys.assign(count, std::string());
  for (table::RecordNumber r = 1; status == 0 && r <= count; ++r) {
    engines.tables.ReadRecord(engines.data, status, r, image);
    if (status == 0)
      engines.expressions.EvaluateExpression(status, compiled, r, image, keys[r - 1]);
  }
  return status;
}

// Builds this engine's index into path in one pass from every record's key
// in record-number order, then the close that writes the index out.
table::StatusCode BuildIndex(OpenEngines& engines, const std::string& path,
                             const std::vector<std::string>& keys) {
  table::StatusCode& status = engines.status;
  table::FileHandle index = 0;
  int16_t index_type = 3, unique = 0, key_length = bench::kKeyLength;
  table::HostString expression = bench::kKeyExpression, key_type = "C";
  engines.tables.OpenIndex(index, status, path, index_type, unique, expression, key_length,
                           key_type, table::kCreateReplacing | table::kBufferedAccess);
  if (status != 0) return status;
  table::IndexBuilder builder(engines.tables, index, keys.size());
  for (size_t i = 0; status == 0 && i < keys.size(); ++i) {
    status = builder.Add(keys[i], static_cast<table::RecordNumber>(i + 1));
  }
  int64_t left_out = 0;
  if (status == 0) status = builder.Finish(left_out);
  table::StatusCode closed = 0;
  engines.tables.CloseIndex(index, closed);
  return status != 0 ? status : closed;
}

// Lists an index in key order as "key<TAB>record" lines.
table::StatusCode ListIndex(OpenEngines& engines, const std::string& path,
                            const std::string& listing) {
  table::StatusCode& status = engines.status;
  table::FileHandle index = 0;
  int16_t index_type = 0, unique = 0, key_length = 0;
  table::HostString expression, key_type, key;
  engines.tables.OpenIndex(index, status, path, index_type, unique, expression, key_length,
                           key_type, table::kOpenExisting | table::kBufferedAccess);
  if (status != 0) return status;
  std::ofstream out(listing);
  table::RecordNumber record = 0;
  int16_t operation = table::SeekFirst;
  for (;;) {
    engines.tables.SeekKey(index, status, key, record, operation);
    if (status != 0) break;
    out << key << '\t' << static_cast<long>(record) << '\n';
    operation = table::SeekNext;
  }
  table::StatusCode closed = 0;
  engines.tables.CloseIndex(index, closed);
  return closed;
}

void IndexBuildThis(benchmark::State& state) {
  const std::string path = WorkPath("BUILD.NDX");
  std::vector<std::string> keys;
  {
    OpenEngines engines;
    if (Failed(state, "open", engines.status)) return;
    if (Failed(state, "keys", RecordKeys(engines, keys))) return;
  }
  // Each round builds with fresh engines over a removed file; setting them
  // up and taking them down is left out of the timing, as SQLite's table
  // stands ready and its index is dropped outside the timing.
  std::optional<OpenEngines> engines;
  for (auto _ : state) {
    state.PauseTiming();
    engines.reset();
    std::remove(path.c_str());
    engines.emplace();
    state.ResumeTiming();
    if (Failed(state, "open", engines->status)) return;
    if (Failed(state, "build", BuildIndex(*engines, path, keys))) return;
  }
  engines.reset();
  OpenEngines listing;
  if (Failed(state, "list", ListIndex(listing, path, WorkPath("this_index.txt")))) return;
  state.counters["n"] = RecordCount();
}
BENCHMARK(IndexBuildThis)->Name("index_build/this")->Unit(benchmark::kMillisecond);

// The keys of the seek sequence with the record each must find.
struct SeekCase {
  std::string key;
  uint32_t record;
};

const std::vector<SeekCase>& SeekCases() {
  static const std::vector<SeekCase> cases = [] {
    std::vector<SeekCase> made;
    const uint32_t count = RecordCount();
    for (uint32_t n : bench::SeekSequence(count, count)) {
      made.push_back({bench::RecordKey(bench::MakeRecord(n, count)), n});
    }
    return made;
  }();
  return cases;
}

void SeekThis(benchmark::State& state) {
  OpenEngines engines;
  if (Failed(state, "open", engines.status)) return;
  table::FileHandle index = 0;
  int16_t index_type = 0, unique = 0, key_length = 0;
  table::HostString expression, key_type, key;
  engines.tables.OpenIndex(index, engines.status, DataPath("TIMESKED.NDX"), index_type, unique,
                           expression, key_length, key_type,
                           table::kOpenExisting | table::kBufferedAccess);
  if (Failed(state, "open index", engines.status)) return;
  const std::vector<SeekCase>& cases = SeekCases();
  double found = 0;
  for (auto _ : state) {
    found = 0;
    for (const SeekCase& c : cases) {
      key = c.key;
      table::RecordNumber record = 0;
      engines.tables.SeekKey(index, engines.status, key, record, table::SeekEqual);
      if (engines.status == 0 && record == c.record) ++found;
    }
  }
  table::StatusCode closed = 0;
  engines.tables.CloseIndex(index, closed);
  Findings()["seek/this"] = found;
  state.counters["n"] = static_cast<double>(cases.size());
  state.counters["found"] = found;
}
BENCHMARK(SeekThis)->Name("seek/this")->Unit(benchmark::kMillisecond);

#ifdef SWB_HAVE_SQLITE
// The benchmark records in an in-memory SQLite table; k holds the key.
sqlite3* SqliteTable() {
  static sqlite3* db = [] {
    sqlite3* made = nullptr;
    sqlite3_open(":memory:", &made);
    sqlite3_exec(made,
                 "CREATE TABLE t(start TEXT, stop TEXT, freq REAL, station TEXT, language TEXT,"
                 " target TEXT, days TEXT, site TEXT, country TEXT, remarks TEXT, k TEXT);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(made, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    const uint32_t count = RecordCount();
    for (uint32_t n = 1; n <= count; ++n) {
      const bench::ScheduleRecord r = bench::MakeRecord(n, count);
      const std::string key = bench::RecordKey(r);
      const std::string* texts[] = {&r.start, &r.stop, &r.station, &r.language, &r.target,
                                    &r.days,  &r.site, &r.country, &r.remarks,  &key};
      const int columns[] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
      for (int i = 0; i < 10; ++i) {
        sqlite3_bind_text(insert, columns[i], texts[i]->c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_bind_double(insert, 3, r.frequency);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(made, "COMMIT", nullptr, nullptr, nullptr);
    return made;
  }();
  return db;
}

void SelectSqlite(benchmark::State& state) {
  sqlite3* db = SqliteTable();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE start >= '0300' AND start <= '0600'", -1,
                     &query, nullptr);
  double selected = 0;
  for (auto _ : state) {
    if (sqlite3_step(query) == SQLITE_ROW) selected = sqlite3_column_int64(query, 0);
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  Findings()["select/sqlite"] = selected;
  state.counters["n"] = RecordCount();
  state.counters["selected"] = selected;
}
BENCHMARK(SelectSqlite)->Name("select/sqlite")->Unit(benchmark::kMillisecond);

// Lists the rows in the order of the key column as "key<TAB>record" lines.
void ListSqliteIndex(sqlite3* db, const std::string& listing) {
  std::ofstream out(listing);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT k, rowid FROM t ORDER BY k, rowid", -1, &query, nullptr);
  while (sqlite3_step(query) == SQLITE_ROW) {
    out << reinterpret_cast<const char*>(sqlite3_column_text(query, 0)) << '\t'
        << sqlite3_column_int64(query, 1) << '\n';
  }
  sqlite3_finalize(query);
}

void IndexBuildSqlite(benchmark::State& state) {
  sqlite3* db = SqliteTable();
  sqlite3_exec(db, "DROP INDEX IF EXISTS ik", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_exec(db, "CREATE INDEX ik ON t(k)", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_exec(db, "DROP INDEX ik", nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
  ListSqliteIndex(db, WorkPath("sqlite_index.txt"));
  state.counters["n"] = RecordCount();
}
BENCHMARK(IndexBuildSqlite)->Name("index_build/sqlite")->Unit(benchmark::kMillisecond);

void SeekSqlite(benchmark::State& state) {
  sqlite3* db = SqliteTable();
  sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS ik ON t(k)", nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE k = ?1", -1, &query, nullptr);
  const std::vector<SeekCase>& cases = SeekCases();
  double found = 0;
  for (auto _ : state) {
    found = 0;
    for (const SeekCase& c : cases) {
      sqlite3_bind_text(query, 1, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
      if (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int64(query, 0) == c.record) ++found;
      sqlite3_reset(query);
    }
  }
  sqlite3_finalize(query);
  Findings()["seek/sqlite"] = found;
  state.counters["n"] = static_cast<double>(cases.size());
  state.counters["found"] = found;
}
BENCHMARK(SeekSqlite)->Name("seek/sqlite")->Unit(benchmark::kMillisecond);
#endif

// The findings that must agree: every seek finds its record, and every
// selection counts the same records. Prints the outcome; false on a
// disagreement.
bool FindingsAgree() {
  bool agree = true;
  const std::map<std::string, double>& findings = Findings();
  const auto ours = findings.find("select/this");
  for (const auto& [name, value] : findings) {
    if (name.starts_with("select/") && ours != findings.end() && value != ours->second) {
      std::printf("select: %s counts %.0f records, this engine %.0f\n", name.c_str(), value,
                  ours->second);
      agree = false;
    }
    if (name.starts_with("seek/") && value != RecordCount()) {
      std::printf("seek: %s found %.0f of %u keys\n", name.c_str(), value, RecordCount());
      agree = false;
    }
  }
  if (agree && ours != findings.end()) {
    std::printf("select: every implementation counts %.0f records\n", ours->second);
  }
  if (agree && findings.count("seek/this")) {
    std::printf("seek: every implementation finds all %u keys\n", RecordCount());
  }
  return agree;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return FindingsAgree() ? 0 : 1;
}
