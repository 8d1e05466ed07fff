#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb info FILE: a data file's header and fields, or an index's header
// (chosen by the extension .NDX).
int InfoCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
