// A selection tested on the records in record order. A walk in index
// order over a large data file reads its records from all over the file;
// reading the file from start to end is the fast way through it, so a
// listing or a fill that has to pass over many records first learns, in
// one such pass, which ones the selection keeps, and then reads only
// those; the browser's count of the selection comes from the same pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_engine.h"

namespace db {

// The bytes of records one read of a pass brings: many records, few system
// calls, and a buffer that stays in the processor's cache.
constexpr size_t kRecordRunBytes = 128 * 1024;

// Every record of the open data file in record order, from 1 to the last
// the header counts, to visit(number, image), until visit answers false.
// The records are read in runs of many (TableEngine::ReadRecordRun); each
// image is a view into the run, valid during its call. The status of a
// read that fails; the records before it were visited. A template, so that
// the visit of each of a few hundred thousand records is a direct call.
template <typename Visit>
[[nodiscard]] table::StatusCode VisitRecordsInOrder(table::TableEngine& tables,
                                                    table::FileHandle data, Visit&& visit) {
  std::string images;
  // The records up to the first number the file does not have (113).
  for (table::RecordNumber first = 1;;) {
    table::StatusCode status = table::kOk;
    int32_t count = 0;
    tables.ReadRecordRun(data, status, first, kRecordRunBytes, images, count);
    if (status == table::kErroneousRecordNumber) return table::kOk;
    if (status != table::kOk) return status;
    const size_t length = images.size() / static_cast<size_t>(count);
    const std::string_view run(images);
    for (int32_t i = 0; i < count; ++i) {
      if (!visit(first + i, run.substr(static_cast<size_t>(i) * length, length))) {
        return table::kOk;
      }
    }
    first += count;
  }
}

// Whether the selection in force keeps a record (its number and image).
using RecordTest = std::function<bool(table::RecordNumber, std::string_view)>;

// selected[r] for every record r of the open data file (from 1; entry 0 is
// unused): what keeps says of it, through VisitRecordsInOrder. kOk with
// selected empty when stop() asks to end (it is asked before record 1 and
// then every few thousand records); the status of a read that fails, with
// selected empty.
[[nodiscard]] table::StatusCode TestRecordsInOrder(table::TableEngine& tables,
                                                   table::FileHandle data, const RecordTest& keeps,
                                                   const std::function<bool()>& stop,
                                                   std::vector<bool>& selected);

}  // namespace db
