#include "app/selection_pass.h"

namespace app {
namespace {

// How many records pass between two questions to stop(), the first asked
// before record 1.
constexpr int kStopCheckRecords = 4096;

}  // namespace

bool TestRecordsInOrder(table::TableEngine& tables, table::FileHandle data, const RecordTest& keeps,
                        const std::function<bool()>& stop, std::vector<bool>& selected) {
  selected.assign(1, false);
  std::string image;
  // The records up to the first number the file does not have (113).
  for (table::RecordNumber record_number = 1;; ++record_number) {
    table::StatusCode status = 0;
    tables.ReadRecord(data, status, record_number, image);
    if (status == table::kErroneousRecordNumber) return true;
    if (status != 0 || (static_cast<int64_t>(record_number) % kStopCheckRecords == 1 && stop())) {
      selected.clear();
      return false;
    }
    selected.push_back(keeps(record_number, image));
  }
}

}  // namespace app
