/*
 * Converts text between the command line and the engines: arguments are decoded from UTF-8 one
 * character at a time and mapped to CP437 bytes, and record numbers and padded values are made fit
 * to print.
 */
#include "tools/swdb_text.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "console/cp437.h"

namespace tools {

bool ArgumentToCp437(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t lead = static_cast<uint8_t>(utf8[i]);
    size_t extra = 0;
    char32_t code_point = lead;
    // C0, C1 and F5 upwards never occur in UTF-8; like a stray continuation byte they reach the
    // last branch and are refused. For C3 A9, the lead leaves 3, and 3 << 6 | 0x29 gives U+00E9.
    if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1;
      code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2;
      code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3;
      code_point = lead & 0x07;
    } else if (lead >= 0x80) {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (utf8.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    i += 1 + extra;
    if (code_point < 0x80) {
      cp437 += static_cast<char>(code_point);
      continue;
    }
    const std::optional<uint8_t> byte = console::CodePointToCp437(code_point);
    if (!byte) return false;
    cp437 += static_cast<char>(*byte);
  }
  return true;
}

std::string RecordNumberText(table::RecordNumber record_number) {
  return std::to_string(static_cast<int64_t>(std::trunc(record_number)));
}

std::string TrimRight(std::string_view text) {
  // For empty or all-blank text nothing is found, and the result is empty.
  const size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
}

}  // namespace tools
