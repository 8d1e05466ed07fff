// The stored text of a field set from the command line, checked and shaped
// as the browser's field editor does it.
#pragma once

#include <string>

#include "tools/swdb_files.h"

namespace tools {

// What FieldValueFromArgument made of an argument.
enum class FieldValueResult {
  kAccepted,
  kNotOfTheType,  // not a value of the field's type: a usage error
  kDoesNotFit,    // a value the field is too small to hold
};

// Numeric fields: the editor's characters only (digits, one "." and one
// "-", blanks ignored), reformatted with FitNumber; a number the field's
// width and decimals cannot hold does not fit. Logical fields: one of Y N
// T F in either case, stored in upper case, or empty for a blank. Other
// fields: padded with blanks to the field length; a text longer than the
// field (its trailing blanks aside) does not fit. Unless kAccepted, error
// says why, without the "swdb: " in front.
FieldValueResult FieldValueFromArgument(const FieldInfo& field, const std::string& argument,
                                        std::string& value, std::string& error);

}  // namespace tools
