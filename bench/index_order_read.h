// Reading every record of a benchmark database in TIMESKED order (SeekNext
// and ReadRecord, default pool): the reading that bounds the browser's
// fill and scroll, measured beside them.
#pragma once

#include <string>

namespace bench {

// Reads the records of the database in directory (SWSKED.DBF and
// TIMESKED.NDX) in index order with fresh engines, up to the end of the
// index or the first failure; the seconds the reading took (the opens left
// out) and the records read, or a negative time when a file could not be
// opened.
double ReadInIndexOrder(const std::string& directory, double& records);

}  // namespace bench
