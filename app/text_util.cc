/*
 * String helpers that count only the space as blank and change only a to z, whatever the locale.
 */
#include "app/text_util.h"

namespace app {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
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

// Exactly width bytes, cut or padded on the right: at 4, "ABCDE" gives "ABCD".
std::string Fit(const std::string& text, int width) {
  if (width <= 0) return "";
  std::string fitted = text.substr(0, static_cast<size_t>(width));
  fitted.resize(static_cast<size_t>(width), ' ');
  return fitted;
}

}  // namespace app
