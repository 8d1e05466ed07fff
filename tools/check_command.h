#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb check FILE.DBF FILE.NDX...: one line per problem of each index
// (tools/index_check.h) on out; exit status 1 when there is any. When all
// is well, one line on err says what was checked: records, indexes and
// entries.
int CheckCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
