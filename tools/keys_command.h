#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb keys FILE.NDX: every entry in index order, record number and key.
int KeysCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
