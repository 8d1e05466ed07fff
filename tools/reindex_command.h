#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb reindex FILE.DBF FILE.NDX: rebuilds an index from its own key
// expression, keeping its layout, key length, key type and unique flag.
// Only the index's header is read, so an index whose tree is damaged is
// rebuilt just the same.
int ReindexCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
