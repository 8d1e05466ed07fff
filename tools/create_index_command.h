#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb create-index FILE.DBF FILE.NDX EXPR [--unique] [--type 2|3]: a new
// index over every record, keyed by EXPR.
int CreateIndexCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
