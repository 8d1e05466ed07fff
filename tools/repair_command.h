#pragma once

#include "tools/swdb_context.h"

namespace tools {

// swdb repair FILE.DBF [--index FILE.NDX]...: makes a damaged database
// usable again, keeping every record still in the data file. The indexes
// are those named, or the data file's pair indexes that exist beside it
// (db::KeptIndexesOf); all must lie in the data file's directory. A header
// count below the whole records present is raised to them, one above is
// lowered to them, a missing end byte is put after the last record, an end
// byte in a record's deletion flag is made blank, and a part record at the
// end is cut (table/data_file_repair.h); an index whose tree is damaged or
// whose entries do not match the records is noted. When anything was
// found, every index is rebuilt from its header and the new files replace
// the old ones all at once (db/file_switch.h). Each repair is reported on
// err, and one summary line goes to out; on a sound database nothing is
// changed and the summary says so.
int RepairCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
