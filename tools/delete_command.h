#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb delete FILE.DBF RECNO [--index FILE.NDX]...: marks the record
// deleted; undelete clears the mark. Named indexes are kept in step (a key
// may depend on DELETED()).
int DeleteCommand(SwdbContext& context, const std::vector<std::string>& arguments);
int UndeleteCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
