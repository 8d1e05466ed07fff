// The FIELD=VALUE arguments of set and append: read from the command line,
// then put into a record's image as the browser's field editor shapes them
// (tools/field_value.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/swdb_context.h"

namespace tools {

// (field name in upper case, value in CP437), in command-line order.
using FieldAssignments = std::vector<std::pair<std::string, std::string>>;

// Reads each argument as FIELD=VALUE in UTF-8 text that CP437 can hold;
// false after reporting "swdb: COMMAND: expected FIELD=VALUE ..." for one
// that is not.
bool ParseFieldAssignments(SwdbContext& context, const std::string& command,
                           const std::vector<std::string>& arguments,
                           FieldAssignments& assignments);

// Puts every value into its field of image, a record of the open data file
// at data_path (a field named twice gets the later value). kExitOk, or the
// exit status after the report: a field the file lacks (1), a value not of
// its field's type (2), a value its field cannot hold (1).
int PutFieldValues(SwdbContext& context, const std::string& command, const std::string& data_path,
                   table::FileHandle data, const FieldAssignments& assignments,
                   table::HostString& image);

}  // namespace tools
