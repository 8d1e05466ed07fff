/*
 * Times one pass in which the index supplies record numbers and the data file supplies the
 * records. One status variable carries the outcome of each open, seek and read, while the closes
 * report into another that is not examined.
 */
#include "bench/index_order_read.h"

#include <chrono>
#include <memory>

#include "console/system.h"
#include "table/table_engine.h"

namespace bench {

double ReadInIndexOrder(const std::string& directory, double& records) {
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  table::TableEngine tables(*system);
  table::FileHandle data = 0, index = 0;
  table::StatusCode status = 0, closed = 0;
  int16_t file_type = 0, index_type = 0, unique = 0, key_length = 0;
  table::HostString expression, key_type, key, image;
  tables.OpenDataFile(data, status, directory + "/SWSKED.DBF", file_type,
                      table::kOpenExisting | table::kBufferedAccess);
  if (status != 0) return -1;
  tables.OpenIndex(index, status, directory + "/TIMESKED.NDX", index_type, unique, expression,
                   key_length, key_type, table::kOpenExisting | table::kBufferedAccess);
  if (status != 0) {
    // The data file is already open here. Both early returns leave records as the caller had it.
    tables.CloseDataFile(data, closed, table::kCloseWithoutHeader);
    return -1;
  }
  records = 0;
  const auto start = std::chrono::steady_clock::now();
  table::RecordNumber record = 0;
  // SeekFirst serves the first pass only. With three entries, the fourth seek ends the loop and
  // records is 3.
  for (int16_t operation = table::SeekFirst;; operation = table::SeekNext) {
    tables.SeekKey(index, status, key, record, operation);
    if (status != 0) break;
    tables.ReadRecord(data, status, record, image);
    if (status != 0) break;
    ++records;
  }
  // Taken before the closes, so their cost stays out.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tables.CloseIndex(index, closed);
  tables.CloseDataFile(data, closed, table::kCloseWithoutHeader);
  return seconds;
}

}  // namespace bench
