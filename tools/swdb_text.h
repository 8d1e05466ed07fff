// Texts between the command line (UTF-8) and the engines (CP437).
#pragma once

#include <string>
#include <string_view>

#include "table/status.h"

namespace tools {

// The CP437 bytes of a UTF-8 argument; false when it is not UTF-8 or holds
// a character that CP437 lacks.
bool ArgumentToCp437(std::string_view utf8, std::string& cp437);

// A record number as the whole number it stands for.
std::string RecordNumberText(table::RecordNumber record_number);

// text without its trailing blanks.
std::string TrimRight(std::string_view text);

}  // namespace tools
