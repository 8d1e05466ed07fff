#include "db/record_pass.h"

namespace db {
namespace {

// The bytes of records one read brings: many records, few system calls,
// and a buffer that stays in the processor's cache.
constexpr size_t kRunBytes = 128 * 1024;

// How many records pass between two questions to stop(), the first asked
// before record 1.
constexpr int64_t kStopCheckRecords = 4096;

}  // namespace

table::StatusCode VisitRecordsInOrder(table::TableEngine& tables, table::FileHandle data,
                                      const RecordVisit& visit) {
  std::string images;
  std::string image;
  // The records up to the first number the file does not have (113).
  for (table::RecordNumber first = 1;;) {
    table::StatusCode status = table::kOk;
    int32_t count = 0;
    tables.ReadRecordRun(data, status, first, kRunBytes, images, count);
    if (status == table::kErroneousRecordNumber) return table::kOk;
    if (status != table::kOk) return status;
    const size_t length = images.size() / static_cast<size_t>(count);
    for (int32_t i = 0; i < count; ++i) {
      image.assign(images, static_cast<size_t>(i) * length, length);
      if (!visit(first + i, image)) return table::kOk;
    }
    first += count;
  }
}

table::StatusCode TestRecordsInOrder(table::TableEngine& tables, table::FileHandle data,
                                     const RecordTest& keeps, const std::function<bool()>& stop,
                                     std::vector<bool>& selected) {
  selected.assign(1, false);
  bool stopped = false;
  const table::StatusCode status = VisitRecordsInOrder(
      tables, data, [&](table::RecordNumber record_number, const std::string& image) {
        if (static_cast<int64_t>(record_number) % kStopCheckRecords == 1 && stop()) {
          stopped = true;
          return false;
        }
        selected.push_back(keeps(record_number, image));
        return true;
      });
  if (status != table::kOk || stopped) selected.clear();
  return status;
}

}  // namespace db
