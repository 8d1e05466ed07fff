// Texts as swdb shows them.
#pragma once

#include <string>
#include <string_view>

#include "table/status.h"

namespace tools {

// A record number as the whole number it stands for.
std::string RecordNumberText(table::RecordNumber record_number);

// text without its trailing blanks.
std::string TrimRight(std::string_view text);

}  // namespace tools
