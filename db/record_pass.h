// A selection tested on the records in record order. A walk in index
// order over a large data file reads its records from all over the file;
// reading the file from start to end is the fast way through it, so a
// listing or a fill that has to pass over many records first learns, in
// one such pass, which ones the selection keeps, and then reads only
// those; the browser's count of the selection comes from the same pass.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "table/table_engine.h"

namespace db {

// Whether the selection in force keeps a record (its number and image).
using RecordTest = std::function<bool(table::RecordNumber, const std::string&)>;

// Every record of the open data file in record order, from 1 to the last
// the header counts, to visit (its number and image), until visit answers
// false. The records are read in runs of many (TableEngine::ReadRecordRun).
// The status of a read that fails; the records before it were visited.
using RecordVisit = std::function<bool(table::RecordNumber, const std::string&)>;
[[nodiscard]] table::StatusCode VisitRecordsInOrder(table::TableEngine& tables,
                                                    table::FileHandle data,
                                                    const RecordVisit& visit);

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
