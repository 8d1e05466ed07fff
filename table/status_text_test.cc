/*
 * Compares StatusText with literal texts: codes that have a row, codes in the gaps between rows,
 * and codes outside 0 to 255. A second test fixes the length of the final row's text, whose digits
 * are written over spaces.
 */
#include <gtest/gtest.h>

#include "table/status.h"

namespace table {
namespace {

struct TextCase {
  int16_t code;
  const char* text;
};

// 336 is 256 + 80, so its low 8 bits select row 80; in the same way 256 and -256 give 0, and -1
// gives 255.
TEST(StatusTextTest, GivesTheTextOfTheRowOrTheNumberedFinalRow) {
  static const TextCase kCases[] = {
      {0, "No Error"},
      {2, "File not found"},
      {80, "File already exists"},
      {126, "Insuffient memory"},
      {143, "String space overflow"},
      {144, "String space overflow"},
      {145, "String space overflow"},
      {146, "String space overflow"},
      {147, "String space overflow or null argument"},
      {149, "Invalid date format"},
      {7, "Unknown error -   7"},
      {10, "Unknown error -  10"},
      {22, "Unknown error -  22"},
      {99, "Unknown error -  99"},
      {100, "Internal Error - Too many segments requested"},
      {150, "Unknown error - 150"},
      {200, "Unknown error - 200"},
      {255, "Unknown error - 255"},
      {256, "No Error"},
      {336, "File already exists"},
      {-1, "Unknown error - 255"},
      {-256, "No Error"},
  };
  for (const TextCase& c : kCases) {
    // Starts non-empty, so that a StatusText that appended to the variable or left it alone would
    // fail the comparison.
    HostString text = "left over from before";
    StatusText(c.code, text);
    EXPECT_EQ(text, c.text) << "code " << c.code;
  }
}

// One, two and three digits must all keep the length, because they replace the blanks at the end
// of the text instead of being added to it.
TEST(StatusTextTest, FinalRowIsNineteenCharacters) {
  for (int code : {6, 42, 254}) {
    HostString text;
    StatusText(static_cast<int16_t>(code), text);
    EXPECT_EQ(text.size(), 19u) << code;
  }
}

}  // namespace
}  // namespace table
