// What the commands that rebuild a whole database (pack, repair) share
// before they write: where the data file is, and the locks of the switch
// that will replace its files.
#pragma once

#include <string>
#include <vector>

#include "db/file_switch.h"
#include "tools/swdb_context.h"

namespace tools {

// The resolved directory (with a final "/") of the data file at data_path
// and its name there after the name rule; the directory becomes the
// current one. Reports and returns false when either cannot be had.
bool LocateDataFile(SwdbContext& context, const std::string& data_path, std::string& directory,
                    std::string& data_name);

// Locks the data file and the indexes through swap, before anything is
// read, so that none changes meanwhile and none is replaced under another
// program; the switch's notices go to stderr. kExitOk, or the exit status
// after reporting why not.
int LockForReplacement(SwdbContext& context, db::FileSwitch& swap, const std::string& data_name,
                       const std::vector<std::string>& index_names);

}  // namespace tools
