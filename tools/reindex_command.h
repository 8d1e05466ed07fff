#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb reindex FILE.DBF FILE.NDX: rebuilds an index from its own key
// expression, keeping its layout, key length, key type and unique flag.
int ReindexCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
