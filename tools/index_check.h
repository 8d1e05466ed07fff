// The check behind swdb check: does an index hold exactly one entry per
// record of its data file, each with the key its expression gives for that
// record, in ascending order?
#pragma once

#include <string>
#include <vector>

#include "expr/expression_engine.h"
#include "table/table_engine.h"

namespace tools {

struct IndexProblem {
  table::RecordNumber record_number = 0;
  // "missing", "extra", "wrong key [STORED] [EXPECTED]", "out of order" or
  // "beyond the file"; keys as CP437 bytes.
  std::string what;
};

// Walks index (SeekFirst, then SeekNext to its end) against every record
// of data, whose key compiled_key computes. numeric_key: keys are numbers,
// compared by value (-0 just below +0); a stored number is also right when
// the index makes it of the expected one (a type-2 key keeps ten
// significant digits). The index's position is left anywhere. Problems
// come in index order, then the missing records in record order. Returns
// the first engine failure (a read, a seek or an evaluation), 0 otherwise.
table::StatusCode CheckIndex(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                             table::FileHandle data, table::FileHandle index,
                             const table::HostString& compiled_key, bool numeric_key,
                             std::vector<IndexProblem>& problems);

}  // namespace tools
