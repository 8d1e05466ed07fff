#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb set FILE.DBF RECNO FIELD=VALUE... [--index FILE.NDX]...: changes
// fields of one record and moves its entries in the named indexes.
int SetCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
