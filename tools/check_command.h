#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb check FILE.DBF FILE.NDX...: one line per problem of each index
// (tools/index_check.h); exit status 1 when there is any.
int CheckCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
