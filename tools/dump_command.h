#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb dump FILE.DBF [--index FILE.NDX] [--csv]: every record's number,
// deletion byte and fields, in record-number or index order.
int DumpCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
