/*
 * Turns a stored file name and a record count into the display forms of the browse screen, with no
 * state of its own.
 */
#include "app/header_text.h"

#include <cmath>

#include "db/text_util.h"

namespace app {

std::string DisplayFileName(std::string name, const std::string& kind) {
  name = db::UpperCase(db::Trim(name));
  if (name.empty()) return std::string(14, ' ');
  std::string drive;
  const size_t colon = name.find(':');
  if (colon != std::string::npos && colon >= 1) {
    drive = name.substr(0, colon + 1);
    name.erase(0, colon + 1);
  }
  // The last character is not looked at: "A:\" keeps its backslash.
  if (name.size() >= 2) {
    const size_t slash = name.rfind('\\', name.size() - 2);
    if (slash != std::string::npos) name.erase(0, slash + 1);
  }
  const std::string extension = kind == "NDX" ? "NDX" : "DBF";
  // The first point counts, so "A.B." keeps its closing point and gets no extension.
  const size_t dot = name.find('.');
  if (dot == std::string::npos) {
    name += "." + extension;
  } else if (dot + 1 == name.size()) {
    name += extension;
  }
  return drive + name;
}

std::string RecordCountText(double count) {
  const double whole = std::trunc(count);
  // Zero and negative counts take the text "0", so only positive values reach the unsigned cast.
  std::string digits = whole >= 1 ? std::to_string(static_cast<unsigned long long>(whole)) : "0";
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  if (text.size() < 9) text.insert(0, 9 - text.size(), ' ');
  return text;
}

}  // namespace app
