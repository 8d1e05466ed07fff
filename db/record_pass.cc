/*
 * Turns one pass over a data file into a bit per record, by handing VisitRecordsInOrder a visitor
 * that appends each answer of the selection.
 */
#include "db/record_pass.h"

namespace db {
namespace {

// How many records pass between two questions to stop(), the first asked
// before record 1.
constexpr int64_t kStopCheckRecords = 4096;

}  // namespace

table::StatusCode TestRecordsInOrder(table::TableEngine& tables, table::FileHandle data,
                                     const RecordTest& keeps, const std::function<bool()>& stop,
                                     std::vector<bool>& selected) {
  // The filler for entry 0 makes the first push_back land at index 1, so index and record number
  // agree.
  selected.assign(1, false);
  bool stopped = false;
  const table::StatusCode status = VisitRecordsInOrder(
      tables, data, [&](table::RecordNumber record_number, std::string_view image) {
        // True for records 1, 4097, 8193 and so on.
        if (static_cast<int64_t>(record_number) % kStopCheckRecords == 1 && stop()) {
          stopped = true;
          return false;
        }
        selected.push_back(keeps(record_number, image));
        return true;
      });
  // A partial result would read as records not kept.
  if (status != table::kOk || stopped) selected.clear();
  return status;
}

}  // namespace db
