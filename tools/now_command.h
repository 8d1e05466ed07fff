#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb now [DIR] [--at HHMM] [--day Mo|Tu|We|Th|Fr|Sa|Su] [--csv] [--dx]:
// the broadcasts of DIR's SWSKED.DBF on the air at a UTC day and minute
// (the system clock's now unless given), by frequency, in the rows of
// dump; with --dx the airings of DXSHOWS.DBF due then, by start time. The
// rule is db/on_air.h's. Records marked deleted are left out.
int NowCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
