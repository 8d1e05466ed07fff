#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb append FILE.DBF FIELD=VALUE... [--index FILE.NDX]...: adds a record
// with the named fields set and every other field blank, keeping the
// indexes of the data file, and prints its record number.
int AppendCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
