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
// Whether the result of a logical expression is true ("T"): a selection
// tests it for every record it passes, so it compares the text in place.
inline bool IsTrue(std::string_view result) { return result.size() == 1 && result[0] == 'T'; }

}  // namespace db
