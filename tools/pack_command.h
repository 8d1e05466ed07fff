#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb pack FILE.DBF [--index FILE.NDX]...: removes the records marked
// deleted. The data file is written again without them under a temporary
// name, every index of the data file (the pair indexes it keeps,
// db::KeptIndexesOf, that exist beside it, and those named, which must lie
// in its directory) is rebuilt from its header over the new records, and
// the new files replace the old ones all at once (db/file_switch.h). A
// database another program has open is refused. One line on out says how
// many records were removed and how many are left; with none marked,
// nothing is changed.
int PackCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
