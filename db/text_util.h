// Small text helpers of both front-ends (CP437 byte strings).
#pragma once

#include <string>
#include <string_view>

namespace db {

// Blanks removed on both sides.
std::string Trim(const std::string& text);
// Letters a-z turned to A-Z; other bytes unchanged.
std::string UpperCase(std::string text);
// text padded with blanks or cut to exactly width characters.
std::string Fit(const std::string& text, int width);
// Appends text padded with blanks or cut to exactly width characters to
// line, without a text of its own in between.
void AppendFit(std::string& line, std::string_view text, int width);

}  // namespace db
