/*
 * Trims, upper-cases and fits byte strings, one byte per character and without the locale.
 */
#include "db/text_util.h"

namespace db {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text has no first character to cut from.
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Fit(const std::string& text, int width) {
  std::string fitted;
  AppendFit(fitted, text, width);
  return fitted;
}

void AppendFit(std::string& line, std::string_view text, int width) {
  if (width <= 0) return;
  const size_t at = line.size();
  // The blanks go in first; copy then overwrites at most width of them, and a shorter text leaves
  // the rest as padding.
  line.resize(at + static_cast<size_t>(width), ' ');
  text.copy(line.data() + at, static_cast<size_t>(width));
}

}  // namespace db
