/*
 * Creates the table and its indexes from constant layouts, appends generated records one by one,
 * closes them and adds the memory file. A single status gates each stage, so the first failure
 * ends the appending and becomes the answer.
 */
#include "bench/schedule_file.h"

#include <string_view>
#include <vector>

#include "bench/schedule_records.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"
#include "tools/table_writer.h"
#include "tools/utc_mem.h"

namespace bench {
namespace {

// SWSKED with REMARKS cut to 17 characters: 100-byte records.
constexpr tools::FieldLayout kFields[] = {
    {"START", 'C', 4, 0},     {"STOP", 'C', 4, 0},     {"FREQ", 'N', 8, 1}, {"STATION", 'C', 24, 0},
    {"LANGUAGE", 'C', 10, 0}, {"TARGET", 'C', 10, 0},  {"DAYS", 'C', 7, 0}, {"SITE", 'C', 12, 0},
    {"COUNTRY", 'C', 3, 0},   {"REMARKS", 'C', 17, 0},
};

// WriteScheduleFiles passes the index paths in this same order.
constexpr tools::IndexLayout kIndexes[] = {
    {"TIMESKED", kKeyExpression},
    {"SWSKED", "UPPER(STATION)+START"},
};

constexpr tools::TableLayout kLayout{"SWSKED", kFields, kIndexes};

}  // namespace

table::StatusCode WriteScheduleFiles(console::System& system, const std::string& directory,
                                     uint32_t count) {
  table::TableEngine tables(system);
  expr::ExpressionEngine expressions(tables, system);
  tools::TableWriter writer(tables, expressions);
  const std::string prefix = directory + "/";
  table::StatusCode status = writer.Create(kLayout, prefix + "SWSKED.DBF",
                                           {prefix + "TIMESKED.NDX", prefix + "SWSKED.NDX"});
  // Numbers start at 1, as MakeRecord requires, and n == count yields the mark. With count 1000,
  // record 1 gets START 0700 and FREQ 8150.0.
  for (uint32_t n = 1; status == 0 && n <= count; ++n) {
    const ScheduleRecord record = MakeRecord(n, count);
    // Positions follow kFields. The empty third entry only holds the place of FREQ, which goes
    // through PutNumber.
    const std::string_view texts[] = {record.start,    record.stop,   "",          record.station,
                                      record.language, record.target, record.days, record.site,
                                      record.country,  record.remarks};
    writer.StartRecord();
    bool cut = false;
    for (int field = 0; status == 0 && field < 10; ++field) {
      status = field == tools::kSwFreq ? writer.PutNumber(field, record.frequency)
                                       : writer.PutText(field, texts[field], cut);
    }
    if (status == 0) status = writer.Append();
  }
  // Close runs even after a failed append, but its status counts only if nothing failed earlier.
  const table::StatusCode closed = writer.Close();
  if (status == 0) status = closed;
  if (status == 0)
    status = static_cast<table::StatusCode>(tools::WriteUtcMem(system, prefix + "UTC.MEM", 0));
  return status;
}

}  // namespace bench
