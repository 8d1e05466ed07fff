// The selection line: while a selection (F3 or F9) is in force, row 2 says
// what it is and how many records it holds; it stays blank otherwise.
// It keeps to columns 1-60: 61-71 stay free, and 72-80 show READ ONLY for a
// pair that cannot be changed.
#pragma once

#include <string>

namespace app {

constexpr int kSelectionRow = 2;
constexpr int kSelectionLastColumn = 60;

// The 60 characters of the line: what (the expression, or the on-the-air
// minute), cut with "..." to fit, and at the right end the count,
// "1,234 of 12,957 selected", or "none of 12,957 selected" when the
// selection matches nothing.
std::string SelectionLineText(const std::string& what, double selected, double total);

}  // namespace app
