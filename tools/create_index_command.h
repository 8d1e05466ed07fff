#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb create-index FILE.DBF FILE.NDX EXPR [--unique] [--type 2|3]: a new
// index over every record, keyed by EXPR. FILE.NDX may name nothing yet or
// an index, which is replaced; the data file itself, any other file and
// UTC.MEM are refused.
int CreateIndexCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
