// Writes the benchmark database through the engines: SWSKED.DBF with the
// records of schedule_records.h, its indexes TIMESKED.NDX and SWSKED.NDX
// keyed as the browser keys them, and UTC.MEM, so that swbrowse opens the
// directory as it opens a real schedule.
#pragma once

#include <cstdint>
#include <string>

#include "console/system.h"
#include "table/status.h"

namespace bench {

// Writes the files into directory (which must exist), replacing them.
// Answers 0 or the first failure's status.
table::StatusCode WriteScheduleFiles(console::System& system, const std::string& directory,
                                     uint32_t count);

}  // namespace bench
