// A selection tested on the records in record order. A walk in index
// order over a large data file reads its records from all over the file;
// reading the file from start to end is the fast way through it, so a fill
// that has to pass over many records first learns, in one such pass, which
// ones the selection keeps, and then reads only those; the count of the
// selection line comes from the same pass.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "table/table_engine.h"

namespace app {

// Whether the selection in force keeps a record (its number and image).
using RecordTest = std::function<bool(table::RecordNumber, const std::string&)>;

// selected[r] for every record r of the open data file (from 1; entry 0 is
// unused): what keeps says of it. false, with selected empty, when a
// record cannot be read or stop() asks to end: the caller then tests the
// records itself.
bool TestRecordsInOrder(table::TableEngine& tables, table::FileHandle data, const RecordTest& keeps,
                        const std::function<bool()>& stop, std::vector<bool>& selected);

}  // namespace app
