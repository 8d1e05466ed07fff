// The texts of the header values: file names in their display form and the
// record count with its thousands commas.
#pragma once

#include <string>

namespace app {

// The name trimmed and upper-cased, without its directory part, keeping a
// drive prefix, with ".NDX" (kind "NDX") or ".DBF" (any other kind) added
// when it has no extension; 14 blanks for an empty name.
std::string DisplayFileName(std::string name, const std::string& kind);

// The whole part of count in the picture "#,###,###" (right-aligned in 9
// characters); a count of 10,000,000 or more is its full text with commas.
std::string RecordCountText(double count);

}  // namespace app
