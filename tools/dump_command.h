#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb dump FILE.DBF [--index FILE.NDX] [--csv] [--where EXPR]: every
// record's number, deletion byte and fields, in record-number or index
// order, optionally only the records a logical expression selects.
int DumpCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
