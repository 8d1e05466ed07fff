#pragma once

#include <string>

#include "table/status.h"

namespace tools {

// A record number given on the command line: decimal digits only, from 1
// up to 4294967295 (the engine's 32-bit record numbers).
bool ParseRecordNumber(const std::string& text, table::RecordNumber& record_number);

}  // namespace tools
