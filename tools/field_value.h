// The stored text of a field set from the command line, checked and shaped
// as the browser's field editor does it.
#pragma once

#include <string>

#include "tools/swdb_files.h"

namespace tools {

// Numeric fields: the editor's characters only (digits, one "." and one
// "-", blanks ignored), reformatted with FormatNumber. Logical fields: one
// of Y N T F in either case, stored in upper case, or empty for a blank.
// Other fields: padded with blanks or cut to the field length. false with
// error set when the value is refused.
bool FieldValueFromArgument(const FieldInfo& field, const std::string& argument, std::string& value,
                            std::string& error);

}  // namespace tools
