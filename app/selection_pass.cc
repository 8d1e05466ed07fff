#include "app/selection_pass.h"

#include "db/text_util.h"

namespace app {
namespace {

// How many records pass between two questions to stop().
constexpr int kStopCheckRecords = 4096;

}  // namespace

bool TestRecordsInOrder(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                        table::FileHandle data, const std::string& selection_code,
                        const std::function<bool()>& stop, std::vector<bool>& selected) {
  selected.assign(1, false);
  std::string image;
  std::string result;
  // The records up to the first number the file does not have (113).
  for (table::RecordNumber record_number = 1;; ++record_number) {
    table::StatusCode status = 0;
    tables.ReadRecord(data, status, record_number, image);
    if (status == table::kErroneousRecordNumber) return true;
    if (status != 0 || (static_cast<int64_t>(record_number) % kStopCheckRecords == 0 && stop())) {
      selected.clear();
      return false;
    }
    expressions.EvaluateExpression(status, selection_code, record_number, image, result);
    selected.push_back(status == 0 && db::IsTrue(result));
  }
}

}  // namespace app
